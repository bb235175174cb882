#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

#include "platform/senales.h"

namespace zefi::senales {
namespace {

constexpr int kVigiladas[] = {SIGINT, SIGTERM, SIGHUP};

QString Nombre(int numero) {
  switch (numero) {
    case SIGINT: return QStringLiteral("SIGINT");
    case SIGTERM: return QStringLiteral("SIGTERM");
    case SIGHUP: return QStringLiteral("SIGHUP");
    default: return QStringLiteral("se\u00f1al %1").arg(numero);
  }
}

}  // namespace

void Vigila(std::function<void(const Senal&)> aviso) {
  sigset_t vigiladas;
  sigemptyset(&vigiladas);
  for (int n : kVigiladas) {
    // One that the program was started with ignored stays ignored: a blocked
    // signal is kept pending even when ignored, and sigwait would take it.
    struct sigaction actual = {};
    if (::sigaction(n, nullptr, &actual) == 0 && actual.sa_handler == SIG_IGN) continue;
    sigaddset(&vigiladas, n);
  }
  ::pthread_sigmask(SIG_BLOCK, &vigiladas, nullptr);
  // The watcher inherits the mask, so the signals stay pending for sigwait.
  std::thread([vigiladas, aviso = std::move(aviso)] {
    for (;;) {
      int numero = 0;
      if (::sigwait(&vigiladas, &numero) != 0) continue;
      aviso(Senal{numero, Nombre(numero), 128 + numero, false});
    }
  }).detach();
}

void TerminaPor(const Senal& senal) {
  struct sigaction defecto = {};
  defecto.sa_handler = SIG_DFL;
  sigemptyset(&defecto.sa_mask);
  ::sigaction(senal.numero, &defecto, nullptr);
  sigset_t una;
  sigemptyset(&una);
  sigaddset(&una, senal.numero);
  ::pthread_sigmask(SIG_UNBLOCK, &una, nullptr);
  // To this thread, where it is not blocked: the default action ends the
  // whole process.
  ::raise(senal.numero);
  ::_exit(senal.salida);
}

void EnviaLotes(bool) {}

}  // namespace zefi::senales
