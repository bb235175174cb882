// Runs a piece of a test as another, unprivileged user: in a forked child
// that drops to that user and group (no supplementary groups) and hands back
// the bytes that the piece returns. Only root can do it.
#pragma once

#include <QByteArray>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>

namespace zefi::pruebas {

// What `pieza` returned in the child, or nullopt when the child could not
// become the user or did not end normally.
inline std::optional<QByteArray> ComoOtroUsuario(uid_t uid, gid_t gid,
                                                 const std::function<QByteArray()>& pieza) {
  int tubo[2];
  if (::pipe(tubo) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    ::close(tubo[0]);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
      ::_exit(3);
    const QByteArray r = pieza();
    qsizetype hecho = 0;
    while (hecho < r.size()) {
      const ssize_t n = ::write(tubo[1], r.constData() + hecho, static_cast<size_t>(r.size() - hecho));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ::_exit(4);
      hecho += n;
    }
    ::_exit(0);
  }
  ::close(tubo[1]);
  QByteArray r;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(tubo[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    r.append(buf, n);
  }
  ::close(tubo[0]);
  int estado = 0;
  while (::waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0) return std::nullopt;
  return r;
}

}  // namespace zefi::pruebas
