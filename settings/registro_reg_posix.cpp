#include <QFile>
#include <QRandomGenerator>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include "platform/errores.h"
#include "platform/reemplazo_posix.h"
#include "platform/rutas.h"
#include "settings/registro_reg_anfitrion.h"

namespace zefi::reg {
namespace {

constexpr mode_t kBitsModo = 07777;
// An access ACL grants what the mode bits alone do not.
constexpr char kAcl[] = "system.posix_acl_access";
// Rounds of "the file was replaced while we waited": each one means another
// writer finished, so only a writer that never stops exhausts them.
constexpr int kIntentos = 50;

// Closes the descriptor it holds, if any, when it goes (which also drops
// a lock taken through it).
struct Descriptor {
  int fd = -1;
  Descriptor() = default;
  explicit Descriptor(int d) : fd(d) {}
  Descriptor(Descriptor&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
  Descriptor& operator=(Descriptor&&) = delete;
  ~Descriptor() { Cierra(); }
  // close() is not retried on EINTR: on Linux the descriptor is gone anyway.
  int Cierra() {
    const int r = fd >= 0 ? ::close(fd) : 0;
    fd = -1;
    return r;
  }
};

// The new file until it is renamed into place: removed when it goes.
struct Temporal {
  QByteArray ruta;
  Descriptor d;
  Temporal() = default;
  Temporal(Temporal&& o) noexcept : ruta(std::exchange(o.ruta, {})), d(std::move(o.d)) {}
  ~Temporal() {
    if (!ruta.isEmpty()) ::unlink(ruta.constData());
  }
};

// Shared with the check-only start's look at the same conditions.
using reemplazo::NoSeConserva;

bool SinAcl(int codigo) { return codigo == ENODATA || codigo == ENOTSUP || codigo == EOPNOTSUPP; }

// The access ACL of the open file; empty when it has none or the file
// system keeps none.
Resultado<std::vector<char>> LeeAcl(int fd, const QString& original, const QByteArray& ruta) {
  for (;;) {
    const ssize_t n = ::fgetxattr(fd, kAcl, nullptr, 0);
    if (n < 0 && SinAcl(errno)) return std::vector<char>();
    if (n < 0) return rutas::FalloPosix(errno, original, ruta);
    std::vector<char> acl(static_cast<size_t>(n));
    const ssize_t leidos = ::fgetxattr(fd, kAcl, acl.data(), acl.size());
    if (leidos >= 0) {
      acl.resize(static_cast<size_t>(leidos));
      return acl;
    }
    if (errno != ERANGE) return rutas::FalloPosix(errno, original, ruta);
    // It grew in between: ask its size again.
  }
}

// Gives the new file what the old one has: owner, group, access ACL (or
// none) and mode bits.
Estado ConservaAtributos(int fd, const struct stat& st, const std::vector<char>& acl,
                         const QString& original) {
  // The owner first: a change of owner clears the set-id bits that the mode
  // then puts back; and the ACL before the mode, whose group bits are its
  // mask. A new file takes the folder's default ACL: when the old file had
  // none, that would give someone the old one did not.
  if (::fchown(fd, st.st_uid, st.st_gid) != 0) return NoSeConserva(original, st);
  if (!acl.empty()) {
    if (::fsetxattr(fd, kAcl, acl.data(), acl.size(), 0) != 0) return NoSeConserva(original, st);
  } else if (::fremovexattr(fd, kAcl) != 0 && !SinAcl(errno)) {
    return NoSeConserva(original, st);
  }
  if (::fchmod(fd, st.st_mode & kBitsModo) != 0) return NoSeConserva(original, st);
  // The host may drop a bit silently (set-group-id for a group that the
  // user is not in).
  struct stat hecho {};
  if (::fstat(fd, &hecho) != 0 || hecho.st_uid != st.st_uid || hecho.st_gid != st.st_gid ||
      (hecho.st_mode & kBitsModo) != (st.st_mode & kBitsModo))
    return NoSeConserva(original, st);
  return {};
}

Resultado<QByteArray> LeeTodo(int fd, const QString& original, const QByteArray& ruta) {
  QByteArray r;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return rutas::FalloPosix(errno, original, ruta);
    if (n == 0) return r;
    r.append(buf, n);
  }
}

QByteArray NombreAlAzar(const QByteArray& carpeta, const QByteArray& nombre) {
  QByteArray t = carpeta + "/." + nombre + '.';
  for (int k = 0; k < 8; ++k)
    t += "abcdefghijklmnopqrstuvwxyz0123456789"[QRandomGenerator::global()->bounded(36)];
  return t;
}

// A hidden name beside the file ("." and its name) for the open file `fd`,
// or for a new one made with `modo` when `fd` is -1; nothing else had it.
Resultado<Temporal> ConNombre(int fd, const QByteArray& carpeta, const QByteArray& nombre, mode_t modo,
                              const QString& original) {
  for (int i = 0;; ++i) {
    const QByteArray t = NombreAlAzar(carpeta, nombre);
    int r = -1;
    if (fd < 0) {
      r = ::open(t.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, modo);
    } else {
      const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd);
      r = ::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, t.constData(), AT_SYMLINK_FOLLOW) == 0 ? fd : -1;
    }
    if (r >= 0) {
      Temporal h;
      h.ruta = t;
      h.d.fd = r;
      return h;
    }
    if (errno != EEXIST || i == 20) return rutas::FalloPosix(errno, original, t);
  }
}

// A new, empty file in the folder of `ruta`: without a name while it is
// written when the file system allows (so a writer killed meanwhile leaves
// nothing), else a hidden one beside the file.
Resultado<Temporal> CreaTemporal(const QByteArray& ruta, const QByteArray& carpeta, const QByteArray& nombre,
                                 mode_t modo, const QString& original) {
  // It gets its name through /proc, which a container may lack.
  if (::access("/proc/self/fd", X_OK) == 0) {
    const int fd = ::open(carpeta.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, modo);
    if (fd >= 0) {
      Temporal t;
      t.d.fd = fd;
      return t;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
      return rutas::FalloPosix(errno, original, ruta);
  }
  return ConNombre(-1, carpeta, nombre, modo, original);
}

enum class Paso { kHecho, kOtraVez };

// Puts the finished new file in place and closes it. `habia`: the old file
// was there; otherwise it must still be missing: kOtraVez when another
// writer created it meanwhile.
Resultado<Paso> Coloca(Temporal& t, const QByteArray& carpeta, const QByteArray& nombre,
                       const QByteArray& ruta, bool habia, const QString& original) {
  if (t.ruta.isEmpty()) {
    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(t.d.fd);
    // A file made for a missing one goes in by its own name: linking fails
    // when the name was taken meanwhile.
    if (!habia) {
      if (::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, ruta.constData(), AT_SYMLINK_FOLLOW) == 0)
        return Paso::kHecho;
      if (errno == EEXIST) return Paso::kOtraVez;
      return rutas::FalloPosix(errno, original, ruta);
    }
    Resultado<Temporal> h = ConNombre(t.d.fd, carpeta, nombre, 0, original);
    if (!h) return h.fallo();
    t.ruta = std::exchange(h.valor().ruta, {});
    h.valor().d.fd = -1;  // the same descriptor as t's
  }
  if (t.d.Cierra() != 0 && errno != EINTR) return rutas::FalloPosix(errno, original, t.ruta);
  int hecho = -1;
  if (habia) {
    hecho = ::rename(t.ruta.constData(), ruta.constData());
  } else {
    hecho = ::renameat2(AT_FDCWD, t.ruta.constData(), AT_FDCWD, ruta.constData(), RENAME_NOREPLACE);
    // A file system that cannot tell: the window is as small as it gets.
    if (hecho != 0 && (errno == EINVAL || errno == ENOSYS))
      hecho = ::rename(t.ruta.constData(), ruta.constData());
  }
  if (hecho != 0)
    return errno == EEXIST ? Resultado<Paso>(Paso::kOtraVez) : rutas::FalloPosix(errno, original, ruta);
  t.ruta.clear();
  return Paso::kHecho;
}

Estado SincronizaCarpeta(const QByteArray& carpeta, const QString& original) {
  Descriptor d(::open(carpeta.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.fd < 0) return rutas::FalloPosix(errno, original, carpeta);
  // Some file systems cannot sync a folder, and say so with EINVAL.
  if (::fsync(d.fd) != 0 && errno != EINVAL) return rutas::FalloPosix(errno, original, carpeta);
  return {};
}

// One attempt; kOtraVez when another writer replaced or created the file
// meanwhile.
Resultado<Paso> Intenta(const QString& original, const Reescritura& reescribe) {
  // The new file goes beside the link's target, not beside the link.
  Resultado<QByteArray> real = reemplazo::RutaReal(original, QFile::encodeName(original));
  if (!real) return real.fallo();
  const QByteArray ruta = real.valor();
  const QByteArray carpeta = reemplazo::CarpetaDe(ruta);
  const QByteArray nombre = reemplazo::NombreDe(ruta);

  Descriptor viejo(::open(ruta.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (viejo.fd < 0 && errno != ENOENT) return rutas::FalloPosix(errno, original, ruta);
  struct stat st {};
  std::optional<QByteArray> actual;
  std::vector<char> acl;
  if (viejo.fd >= 0) {
    struct stat ahora {};
    if (::fstat(viejo.fd, &st) != 0) return rutas::FalloPosix(errno, original, ruta);
    if (::stat(ruta.constData(), &ahora) != 0 || ahora.st_dev != st.st_dev || ahora.st_ino != st.st_ino)
      return Paso::kOtraVez;
    if (!S_ISREG(st.st_mode)) return rutas::FalloPosix(EISDIR, original, ruta);
    // Read-only by its mode bits, as an administrator protects the file:
    // the rename would go through (always so for root).
    if (reemplazo::SoloLectura(st.st_mode)) return errores::Crea(errores::kPermisoDenegado, original);
    Resultado<QByteArray> leido = LeeTodo(viejo.fd, original, ruta);
    if (!leido) return leido.fallo();
    actual = std::move(leido).valor();
    Resultado<std::vector<char>> a = LeeAcl(viejo.fd, original, ruta);
    if (!a) return a.fallo();
    acl = std::move(a).valor();
  } else {
    // A link to nothing: creating the file would replace the link.
    struct stat enlace {};
    if (::lstat(ruta.constData(), &enlace) == 0) return rutas::FalloPosix(ENOENT, original, ruta);
  }

  Resultado<QByteArray> nuevo = reescribe(actual);
  if (!nuevo) return nuevo.fallo();

  // Unreadable by others while it is written when it will take the old
  // file's rights; a first file gets what the umask gives.
  Resultado<Temporal> t = CreaTemporal(ruta, carpeta, nombre, actual ? 0600 : 0666, original);
  if (!t) return t.fallo();
  Temporal& temporal = t.valor();
  if (Estado e = reemplazo::EscribeTodo(temporal.d.fd, nuevo.valor(), original, ruta); !e) return e.fallo();
  if (actual) {
    if (Estado e = ConservaAtributos(temporal.d.fd, st, acl, original); !e) return e.fallo();
  }
  // A full disk may show only here or at the close.
  if (::fsync(temporal.d.fd) != 0) return rutas::FalloPosix(errno, original, ruta);
  // Another writer that replaced the file since it was read would lose its
  // change: read it again.
  if (actual) {
    struct stat ahora {};
    if (::stat(ruta.constData(), &ahora) != 0 || ahora.st_dev != st.st_dev || ahora.st_ino != st.st_ino)
      return Paso::kOtraVez;
  }
  Resultado<Paso> colocado = Coloca(temporal, carpeta, nombre, ruta, actual.has_value(), original);
  if (!colocado || colocado.valor() == Paso::kOtraVez) return colocado;
  // The rename itself lasts once the folder is on disk.
  if (Estado e = SincronizaCarpeta(carpeta, original); !e) return e.fallo();
  return Paso::kHecho;
}

}  // namespace

Estado Reescribe(const QString& ruta, const Reescritura& reescribe) {
  for (int i = 0; i < kIntentos; ++i) {
    Resultado<Paso> p = Intenta(ruta, reescribe);
    if (!p) return p.fallo();
    if (p.valor() == Paso::kHecho) return {};
  }
  return errores::Crea(errores::kErrorRegistro,
                       QStringLiteral("otro programa cambia el archivo sin cesar: ") + ruta);
}

}  // namespace zefi::reg
