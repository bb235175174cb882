#include <QFile>
#include <QThread>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

#include "platform/bloqueo.h"
#include "platform/errores.h"
#include "platform/rutas.h"

namespace zefi::bloqueo {
namespace {

// How long a holder that lets go at once (a check-only start looking) is
// waited for, and how often it is asked again meanwhile.
constexpr auto kEsperaBreve = std::chrono::milliseconds(300);
constexpr auto kPaso = std::chrono::milliseconds(10);

const QByteArray kSufijo = QByteArrayLiteral(".bloqueo");

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& otro) noexcept : fd_(std::exchange(otro.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& otro) noexcept {
    if (this != &otro) {
      Cierra();
      fd_ = std::exchange(otro.fd_, -1);
    }
    return *this;
  }
  ~Descriptor() { Cierra(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void Cierra() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// The registry file's real folder and name: its links resolved when it
// exists; when it does not, its folder's real path and the name given.
struct Lugar {
  QByteArray carpeta;
  QByteArray nombre;
  QByteArray Archivo() const { return carpeta + '/' + nombre + kSufijo; }
};

Resultado<Lugar> LugarDe(const QString& archivoRegistro) {
  const QByteArray dado = QFile::encodeName(archivoRegistro);
  if (dado.isEmpty()) return errores::Crea(errores::kNombreArchivoIncorrecto, QStringLiteral("ZEFI_REGISTRO"));
  auto parte = [](const QByteArray& ruta) {
    const qsizetype barra = ruta.lastIndexOf('/');
    Lugar l;
    l.carpeta = barra < 0 ? QByteArray(".") : barra == 0 ? QByteArray("/") : ruta.left(barra);
    l.nombre = barra < 0 ? ruta : ruta.mid(barra + 1);
    return l;
  };
  if (char* real = ::realpath(dado.constData(), nullptr)) {
    Lugar l = parte(QByteArray(real));
    ::free(real);
    if (l.carpeta == "/" && l.nombre.isEmpty()) return errores::Crea(errores::kNombreArchivoIncorrecto, archivoRegistro);
    return l;
  }
  if (errno != ENOENT) return rutas::FalloPosix(errno, archivoRegistro, dado);
  Lugar l = parte(dado);
  char* carpeta = ::realpath(l.carpeta.constData(), nullptr);
  if (carpeta == nullptr) return rutas::FalloPosix(errno, archivoRegistro, dado);
  l.carpeta = carpeta;
  ::free(carpeta);
  if (l.carpeta.size() > 1 && l.carpeta.endsWith('/')) l.carpeta.chop(1);
  return l;
}

// The lock file, when it can be used: a normal file (not a link, a folder,
// a pipe or a device), opened for writing when possible. Made when missing
// and `crea`.
struct ArchivoBloqueo {
  Descriptor fd;
  bool escribible = false;
};

ArchivoBloqueo AbreArchivo(int carpeta, const QByteArray& nombre, bool crea) {
  constexpr int kComun = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  ArchivoBloqueo a;
  if (crea) {
    a.fd = Descriptor(::openat(carpeta, nombre.constData(), O_RDWR | O_CREAT | kComun, 0644));
    a.escribible = static_cast<bool>(a.fd);
  }
  if (!a.fd) a.fd = Descriptor(::openat(carpeta, nombre.constData(), O_RDONLY | kComun));
  struct stat st;
  if (a.fd && (::fstat(a.fd.get(), &st) != 0 || !S_ISREG(st.st_mode))) {
    a.fd.Cierra();
    a.escribible = false;
  }
  return a;
}

// The process number written in the lock file, when that process lives.
std::optional<int64_t> ProcesoDe(int fd) {
  if (fd < 0) return std::nullopt;
  char texto[32] = {};
  const ssize_t n = ::pread(fd, texto, sizeof texto - 1, 0);
  if (n <= 0) return std::nullopt;
  int64_t pid = 0;
  ssize_t i = 0;
  for (; i < n && texto[i] >= '0' && texto[i] <= '9'; ++i) {
    pid = pid * 10 + (texto[i] - '0');
    if (pid > (int64_t{1} << 31)) return std::nullopt;
  }
  if (i == 0 || pid <= 1 || (i < n && texto[i] != '\n')) return std::nullopt;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return std::nullopt;
  return pid;
}

// flock without waiting: kTomado, kOcupado when someone holds it, or the
// host's error number.
constexpr int kTomado = 0;
constexpr int kOcupado = -1;
int Intenta(int fd, int modo) {
  for (;;) {
    if (::flock(fd, modo | LOCK_NB) == 0) return kTomado;
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return kOcupado;
    return errno;
  }
}

class CerrojoPosix : public Cerrojo {
 public:
  CerrojoPosix(Descriptor carpeta, Descriptor archivo, bool escrito)
      : carpeta_(std::move(carpeta)), archivo_(std::move(archivo)), escrito_(escrito) {}
  ~CerrojoPosix() override {
    // The number goes before the lock: a reader finds no stale number.
    if (escrito_ && ::ftruncate(archivo_.get(), 0) != 0) {
    }
  }

 private:
  Descriptor carpeta_;
  Descriptor archivo_;
  bool escrito_;
};

Fallo NoSeToma(int codigo, const QByteArray& ruta) {
  Fallo f = rutas::FalloPosix(codigo, QFile::decodeName(ruta), ruta);
  f.descripcion = QStringLiteral("no se puede tomar el bloqueo de la instalaci\u00f3n (") +
                  QFile::decodeName(ruta) + QStringLiteral("): ") + f.descripcion;
  return f;
}

}  // namespace

Toma TomaInstalacion(const Ajustes& ajustes) {
  Resultado<Lugar> lugar = LugarDe(ajustes.archivoRegistro);
  if (!lugar) {
    Fallo f = lugar.fallo();
    f.descripcion = QStringLiteral("no se puede tomar el bloqueo de la instalaci\u00f3n (ZEFI_REGISTRO=") +
                    ajustes.archivoRegistro + QStringLiteral("): ") + f.descripcion;
    return f;
  }
  const Lugar& l = lugar.valor();
  Descriptor carpeta(::open(l.carpeta.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!carpeta) return NoSeToma(errno, l.carpeta);
  ArchivoBloqueo archivo = AbreArchivo(carpeta.get(), l.nombre + kSufijo, true);
  // With the lock file the folder's lock is shared; without it, exclusive.
  const int modoCarpeta = archivo.fd ? LOCK_SH : LOCK_EX;

  const auto limite = std::chrono::steady_clock::now() + kEsperaBreve;
  for (;;) {
    const int enCarpeta = Intenta(carpeta.get(), modoCarpeta);
    if (enCarpeta > 0) return NoSeToma(enCarpeta, l.carpeta);
    bool tomado = enCarpeta == kTomado;
    if (tomado && archivo.fd) {
      const int enArchivo = Intenta(archivo.fd.get(), LOCK_EX);
      if (enArchivo > 0) return NoSeToma(enArchivo, l.Archivo());
      tomado = enArchivo == kTomado;
      if (!tomado) ::flock(carpeta.get(), LOCK_UN);
    }
    if (tomado) break;
    if (std::chrono::steady_clock::now() >= limite) return Ocupado{ProcesoDe(archivo.fd.get())};
    QThread::msleep(static_cast<unsigned long>(kPaso.count()));
  }

  bool escrito = false;
  struct stat st;
  if (archivo.escribible && ::fstat(archivo.fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1) {
    const QByteArray numero = QByteArray::number(static_cast<qlonglong>(::getpid())) + '\n';
    escrito = ::ftruncate(archivo.fd.get(), 0) == 0 &&
              ::pwrite(archivo.fd.get(), numero.constData(), static_cast<size_t>(numero.size()), 0) ==
                  static_cast<ssize_t>(numero.size());
  }
  return std::unique_ptr<Cerrojo>(
      std::make_unique<CerrojoPosix>(std::move(carpeta), std::move(archivo.fd), escrito));
}

std::optional<Ocupado> EnCurso(const Ajustes& ajustes) {
  Resultado<Lugar> lugar = LugarDe(ajustes.archivoRegistro);
  if (!lugar) return std::nullopt;
  Descriptor carpeta(::open(lugar.valor().carpeta.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!carpeta) return std::nullopt;
  ArchivoBloqueo archivo = AbreArchivo(carpeta.get(), lugar.valor().nombre + kSufijo, false);
  // A run that took the folder's lock alone holds it exclusively; a shared
  // one meets only that.
  if (Intenta(carpeta.get(), LOCK_SH) == kOcupado) return Ocupado{ProcesoDe(archivo.fd.get())};
  if (!archivo.fd) return std::nullopt;
  if (Intenta(archivo.fd.get(), LOCK_SH) == kOcupado) return Ocupado{ProcesoDe(archivo.fd.get())};
  return std::nullopt;  // closing the descriptors lets go of what was taken
}

QString Donde(const Ajustes& ajustes) {
  Resultado<Lugar> lugar = LugarDe(ajustes.archivoRegistro);
  if (!lugar) return ajustes.archivoRegistro + QString::fromLatin1(kSufijo);
  return QFile::decodeName(lugar.valor().Archivo());
}

}  // namespace zefi::bloqueo
