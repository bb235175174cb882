/*
 * Plugs closed descriptors among 0 to 2, then gives SIGPIPE an empty handler, so writing to a
 * broken pipe fails with EPIPE.
 */
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "console/proceso.h"

namespace zefi::proceso {
namespace {

void SinEfecto(int) {}

}  // namespace

void Prepara() {
  // Ascending order keeps the lower numbers taken, so open() can return fd itself.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number: this one.
    const int nulo = ::open("/dev/null", O_RDWR);
    if (nulo >= 0 && nulo != fd) ::close(nulo);
  }
  struct sigaction accion = {};
  accion.sa_handler = SinEfecto;
  sigemptyset(&accion.sa_mask);
  accion.sa_flags = SA_RESTART;
  ::sigaction(SIGPIPE, &accion, nullptr);
}

}  // namespace zefi::proceso
