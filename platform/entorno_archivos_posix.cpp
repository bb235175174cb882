// The POSIX host's files and logs: reading, writing and deleting the files
// that the tool names, through platform/rutas.h and the configured code page.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "platform/entorno_posix.h"
#include "platform/errores.h"
#include "platform/lector_texto.h"
#include "platform/reemplazo_posix.h"
#include "platform/rutas.h"

namespace zefi::posix {

namespace {

class FuenteDescriptor : public FuenteBytes {
 public:
  FuenteDescriptor(int fd, QString ruta, QByteArray rutaAnfitrion)
      : fd_(fd), ruta_(std::move(ruta)), rutaAnfitrion_(std::move(rutaAnfitrion)) {}
  ~FuenteDescriptor() override { Cierra(fd_); }

  Resultado<QByteArray> Lee(qsizetype maximo) override {
    QByteArray bytes(maximo, Qt::Uninitialized);
    ssize_t n;
    do {
      n = ::read(fd_, bytes.data(), static_cast<size_t>(maximo));
    } while (n < 0 && errno == EINTR);
    if (n < 0) return rutas::FalloPosix(errno, ruta_, rutaAnfitrion_);
    bytes.truncate(n);
    return bytes;
  }

  Estado Rebobina() override {
    if (::lseek(fd_, 0, SEEK_SET) < 0) return rutas::FalloPosix(errno, ruta_, rutaAnfitrion_);
    return {};
  }

 private:
  int fd_;
  QString ruta_;
  QByteArray rutaAnfitrion_;
};

}  // namespace

bool EntornoPosix::ExisteArchivo(const QString& ruta) {
  auto anfitrion = Mapea(ruta);
  if (!anfitrion) return false;
  struct stat st;
  if (::stat(anfitrion.valor().constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const QByteArray& r = anfitrion.valor();
  return r.at(r.lastIndexOf('/') + 1) != '.';
}

Resultado<int64_t> EntornoPosix::LongitudArchivo(const QString& ruta) {
  auto anfitrion = Mapea(ruta);
  if (!anfitrion) return anfitrion.fallo();
  struct stat st;
  if (::stat(anfitrion.valor().constData(), &st) != 0)
    return rutas::FalloPosix(errno, ruta, anfitrion.valor());
  if (S_ISDIR(st.st_mode)) return rutas::FalloPosix(EISDIR, ruta, anfitrion.valor());
  return static_cast<int64_t>(st.st_size);
}

Resultado<std::unique_ptr<LectorLineas>> EntornoPosix::AbreLectura(const QString& ruta) {
  auto anfitrion = Mapea(ruta);
  if (!anfitrion) return anfitrion.fallo();
  const QByteArray& r = anfitrion.valor();
  const int fd = ::open(r.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return rutas::FalloPosix(errno, ruta, r);
  struct stat st;
  const int codigo = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (codigo != 0) {
    Cierra(fd);
    return rutas::FalloPosix(codigo, ruta, r);
  }
  return CreaLectorLineas(std::make_unique<FuenteDescriptor>(fd, ruta, r), codigo_);
}

Resultado<QString> EntornoPosix::AgregaArchivoPorTrozos(const QString& ruta, const Trozos& trozos) {
  // A log is never written through a link: one planted at its name would
  // have the entry appended to any file the tool can write. The entry then
  // goes to a new file beside it. The link is found at the opening, before
  // any piece is taken, so the new file gets them all.
  return AgregaODesvia(ruta, [this, &trozos](const QString& archivo, bool nuevo, bool& rechazado) {
    const Estado e = Escribe(archivo, trozos, O_APPEND | O_NOFOLLOW | (nuevo ? O_EXCL : 0));
    rechazado = !e && EsEnlace(archivo);
    return e;
  });
}

bool EntornoPosix::EsEnlace(const QString& ruta) {
  auto anfitrion = Mapea(ruta);
  struct stat st;
  return anfitrion && ::lstat(anfitrion.valor().constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

Estado EntornoPosix::BorraArchivo(const QString& ruta) {
  auto anfitrion = Mapea(ruta);
  if (!anfitrion) return anfitrion.fallo();
  const QByteArray& r = anfitrion.valor();
  struct stat st;
  if (::stat(r.constData(), &st) != 0) return rutas::FalloPosix(errno, ruta, r);
  if (S_ISDIR(st.st_mode)) return errores::Crea(errores::kArchivoNoEncontrado, ruta);
  if (SoloLectura(st.st_mode)) return errores::Crea(errores::kPermisoDenegado, ruta);
  if (::unlink(r.constData()) != 0) return rutas::FalloPosix(errno, ruta, r);
  return {};
}

Estado EntornoPosix::Escribe(const QString& ruta, const Trozos& trozos, int modo) {
  auto anfitrion = Mapea(ruta);
  if (!anfitrion) return anfitrion.fallo();
  const QByteArray& r = anfitrion.valor();
  struct stat st;
  if (::stat(r.constData(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return rutas::FalloPosix(EISDIR, ruta, r);
    if (SoloLectura(st.st_mode)) return errores::Crea(errores::kPermisoDenegado, ruta);
  }
  const int fd = ::open(r.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | modo, 0666);
  if (fd < 0) return rutas::FalloPosix(errno, ruta, r);
  const Estado escrito = EscribeTrozos(trozos, codigo_, [&](QByteArrayView bytes) {
    return reemplazo::EscribeTodo(fd, bytes, ruta, r);
  });
  if (!escrito) {
    Cierra(fd);
    return escrito;
  }
  // Some file systems report a full disk only here.
  if (::close(fd) != 0 && errno != EINTR) return rutas::FalloPosix(errno, ruta, r);
  return {};
}

}  // namespace zefi::posix
