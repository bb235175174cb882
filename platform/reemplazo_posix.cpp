#include "platform/reemplazo_posix.h"

#include <QThread>

#include <fcntl.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include <QRandomGenerator>

#include "platform/errores.h"
#include "platform/rutas.h"

namespace zefi::reemplazo {
namespace {

constexpr mode_t kBitsModo = 07777;

bool EnMisGrupos(gid_t gid) {
  if (gid == ::getegid()) return true;
  const int n = ::getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> grupos(static_cast<size_t>(n));
  const int leidos = ::getgroups(n, grupos.data());
  for (int i = 0; i < leidos; ++i)
    if (grupos[static_cast<size_t>(i)] == gid) return true;
  return false;
}

struct Banderas {
  bool inmutable = false;
  bool soloAgregar = false;
  bool Impiden() const { return inmutable || soloAgregar; }
};

// The immutable and append-only flags of the file or folder at `ruta`
// (`st` its stat), the last link followed only when `seguir`. Read as
// lsattr reads them, with FS_IOC_GETFLAGS on the file opened for reading
// (which changes nothing); when it cannot be opened (no read right) or the
// file system lacks the call, from statx's attributes. Other kinds of file
// are never opened (a device may act on an open). Neither flag when
// nothing tells.
Banderas LeeBanderas(const QByteArray& ruta, const struct stat& st, bool seguir) {
  Banderas b;
  if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
    const int fd =
        ::open(ruta.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (seguir ? 0 : O_NOFOLLOW));
    if (fd >= 0) {
      int banderas = 0;
      const bool leidas = ::ioctl(fd, FS_IOC_GETFLAGS, &banderas) == 0;
      ::close(fd);
      if (leidas) {
        b.inmutable = (banderas & FS_IMMUTABLE_FL) != 0;
        b.soloAgregar = (banderas & FS_APPEND_FL) != 0;
        return b;
      }
    }
  }
  struct statx sx {};
  if (::statx(AT_FDCWD, ruta.constData(), AT_STATX_DONT_SYNC | (seguir ? 0 : AT_SYMLINK_NOFOLLOW), 0, &sx) == 0) {
    b.inmutable = (sx.stx_attributes_mask & sx.stx_attributes & STATX_ATTR_IMMUTABLE) != 0;
    b.soloAgregar = (sx.stx_attributes_mask & sx.stx_attributes & STATX_ATTR_APPEND) != 0;
  }
  return b;
}

}  // namespace

bool SoloLectura(mode_t modo) { return (modo & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

QByteArray CarpetaDe(const QByteArray& ruta) {
  const qsizetype barra = ruta.lastIndexOf('/');
  return barra < 0 ? QByteArray(".") : barra == 0 ? QByteArray("/") : ruta.left(barra);
}

QByteArray NombreDe(const QByteArray& ruta) { return ruta.mid(ruta.lastIndexOf('/') + 1); }

Resultado<QByteArray> RutaReal(const QString& original, const QByteArray& ruta) {
  if (char* real = ::realpath(ruta.constData(), nullptr)) {
    QByteArray r(real);
    ::free(real);
    return r;
  }
  if (errno != ENOENT) return rutas::FalloPosix(errno, original, ruta);
  return ruta;
}

Estado RechazoDelLote(const QString& original, const QByteArray& ruta) {
  struct stat st;
  if (::lstat(ruta.constData(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return rutas::FalloPosix(EISDIR, original, ruta);
    if (S_ISREG(st.st_mode) && SoloLectura(st.st_mode)) return errores::Crea(errores::kPermisoDenegado, original);
  }
  return {};
}

bool PuedeConservar(const struct stat& st) {
  const uid_t yo = ::geteuid();
  return yo == 0 || (st.st_uid == yo && EnMisGrupos(st.st_gid));
}

Fallo NoSeConserva(const QString& original, const struct stat& st) {
  return errores::Crea(errores::kPermisoDenegado,
                       QStringLiteral("no se pueden conservar el due\u00f1o (%1), el grupo (%2) y el modo "
                                      "(%3) de %4")
                           .arg(st.st_uid)
                           .arg(st.st_gid)
                           .arg(st.st_mode & kBitsModo, 4, 8, QChar(u'0'))
                           .arg(original));
}

Estado PreveReemplazo(const QString& original, const QByteArray& ruta) {
  // The folder: the new file is made in it (its rights, a read-only file
  // system and the immutable flag refuse that, which faccessat tells), and
  // its own name is renamed away (which the append-only flag refuses).
  const QByteArray carpeta = CarpetaDe(ruta);
  struct stat sc;
  if (::stat(carpeta.constData(), &sc) != 0) return rutas::FalloPosix(errno, original, ruta);
  if (!S_ISDIR(sc.st_mode)) return rutas::FalloPosix(ENOTDIR, original, ruta);
  // access() asks with the real user; the writes would be made as the effective one.
  if (::faccessat(AT_FDCWD, carpeta.constData(), W_OK | X_OK, AT_EACCESS) != 0)
    return rutas::FalloPosix(errno, original, ruta);
  if (LeeBanderas(carpeta, sc, true).Impiden()) return rutas::FalloPosix(EPERM, original, ruta);

  // What the rename would take away.
  struct stat st;
  if (::lstat(ruta.constData(), &st) != 0) {
    if (errno == ENOENT) return {};
    return rutas::FalloPosix(errno, original, ruta);
  }
  if (LeeBanderas(ruta, st, false).Impiden()) return rutas::FalloPosix(EPERM, original, ruta);
  // The sticky bit: only the file's owner, the folder's or root (CAP_FOWNER)
  // may take a name away.
  const uid_t yo = ::geteuid();
  if ((sc.st_mode & S_ISVTX) != 0 && yo != 0 && st.st_uid != yo && sc.st_uid != yo)
    return rutas::FalloPosix(EPERM, original, ruta);
  return {};
}

Estado EscribeTodo(int fd, QByteArrayView bytes, const QString& original, const QByteArray& ruta) {
  qsizetype hechos = 0;
  while (hechos < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + hechos, static_cast<size_t>(bytes.size() - hechos));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return rutas::FalloPosix(errno, original, ruta);
    hechos += n;
  }
  return {};
}

int EsperaCerrojo(int fd, int modo, std::chrono::milliseconds limite, std::chrono::milliseconds paso) {
  const auto hasta = std::chrono::steady_clock::now() + limite;
  for (;;) {
    if (::flock(fd, modo | LOCK_NB) == 0) return kTomado;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return errno;
    if (std::chrono::steady_clock::now() >= hasta) return kOcupado;
    QThread::msleep(static_cast<unsigned long>(paso.count()));
  }
}

Resultado<std::pair<dev_t, ino_t>> EscribeNuevo(const QString& original, const QByteArray& ruta,
                                                const QByteArray& bytes, mode_t modo) {
  struct stat st;
  QByteArray temporal;
  int fd = -1;
  for (int intento = 0; fd < 0 && intento < 100; ++intento) {
    temporal = ruta + ".tmp" + QByteArray::number(::getpid()) + "-" +
               QByteArray::number(QRandomGenerator::global()->generate(), 36);
    fd = ::open(temporal.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, modo);
    if (fd < 0 && errno != EEXIST) return rutas::FalloPosix(errno, original, ruta);
  }
  if (fd < 0) return rutas::FalloPosix(EEXIST, original, ruta);
  Estado escrito = EscribeTodo(fd, bytes, original, ruta);
  if (escrito && ::fstat(fd, &st) != 0) escrito = rutas::FalloPosix(errno, original, ruta);
  // Some file systems report a full disk only at close.
  if (::close(fd) != 0 && errno != EINTR && escrito) escrito = rutas::FalloPosix(errno, original, ruta);
  if (escrito && ::rename(temporal.constData(), ruta.constData()) != 0)
    escrito = rutas::FalloPosix(errno, original, ruta);
  if (!escrito) {
    ::unlink(temporal.constData());
    return escrito.fallo();
  }
  return std::pair{st.st_dev, st.st_ino};
}

}  // namespace zefi::reemplazo
