#include <windows.h>

#include <mutex>
#include <utility>

#include "platform/senales.h"

namespace zefi::senales {
namespace {

// The status of a run ended by a console event, as a POSIX shell reports
// one ended by SIGINT.
constexpr int kSalidaConsola = 130;

// The handler is a plain function that the system calls: what it hands the
// events to lives here, set once by Vigila.
std::function<void(const Senal&)>* avisoConsola = nullptr;
std::mutex* enOrden = nullptr;

BOOL WINAPI Manejador(DWORD tipo) {
  Senal s;
  s.numero = static_cast<int>(tipo);
  s.salida = kSalidaConsola;
  switch (tipo) {
    case CTRL_C_EVENT: s.nombre = QStringLiteral("CTRL_C_EVENT"); break;
    case CTRL_BREAK_EVENT: s.nombre = QStringLiteral("CTRL_BREAK_EVENT"); break;
    // The system ends the process soon after these whatever the handler
    // does (about 5 s after CTRL_CLOSE): the batch in progress is cancelled
    // at once, so that the lines are written in time.
    case CTRL_CLOSE_EVENT: s.nombre = QStringLiteral("CTRL_CLOSE_EVENT"); s.urgente = true; break;
    case CTRL_LOGOFF_EVENT: s.nombre = QStringLiteral("CTRL_LOGOFF_EVENT"); s.urgente = true; break;
    case CTRL_SHUTDOWN_EVENT: s.nombre = QStringLiteral("CTRL_SHUTDOWN_EVENT"); s.urgente = true; break;
    default: return FALSE;
  }
  {
    // Each event gets a thread of its own: they are told one at a time.
    std::lock_guard<std::mutex> uno(*enOrden);
    (*avisoConsola)(s);
  }
  // Returning from these lets the system end the process at once: the
  // program ends it itself once its lines are written.
  if (s.urgente) ::Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void Vigila(std::function<void(const Senal&)> aviso) {
  avisoConsola = new std::function<void(const Senal&)>(std::move(aviso));
  enOrden = new std::mutex;
  ::SetConsoleCtrlHandler(Manejador, TRUE);
}

void TerminaPor(const Senal& senal) {
  // Not ExitProcess: the program's other threads are not stopped first, and
  // DLL clean-up may wait for a lock one of them holds.
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(senal.salida));
  ::ExitProcess(static_cast<UINT>(senal.salida));
}

}  // namespace zefi::senales
