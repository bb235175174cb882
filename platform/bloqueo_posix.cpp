#include <QFile>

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
#include "platform/reemplazo_posix.h"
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

Fallo NoSeToma(int codigo, const QByteArray& ruta) {
  Fallo f = rutas::FalloPosix(codigo, QFile::decodeName(ruta), ruta);
  f.descripcion = QStringLiteral("no se puede tomar el bloqueo de la instalaci\u00f3n (") +
                  QFile::decodeName(ruta) + QStringLiteral("): ") + f.descripcion;
  return f;
}

// The lock cannot be used as it stands, for `motivo`.
Fallo Rehusa(const QByteArray& ruta, const QString& motivo) {
  return Fallo{errores::kPermisoDenegado,
               QStringLiteral("no se puede tomar el bloqueo de la instalaci\u00f3n (") +
                   QFile::decodeName(ruta) + QStringLiteral("): ") + motivo};
}

// Read permission of a class of users that lacks write permission: with
// it, someone who may not change the installation could hold its lock.
constexpr mode_t LecturaSinEscritura(mode_t modo) {
  mode_t r = 0;
  if ((modo & S_IRGRP) && !(modo & S_IWGRP)) r |= S_IRGRP;
  if ((modo & S_IROTH) && !(modo & S_IWOTH)) r |= S_IROTH;
  return r;
}

// Whether only those who may change the installation can open the lock
// file, and so hold it: this user's, and no read permission that comes
// without write permission (the 0644 of files made by earlier versions).
bool Privado(const struct stat& st) { return st.st_uid == ::geteuid() && LecturaSinEscritura(st.st_mode) == 0; }

// The lock file, as a start uses it: a normal file (not a link, a folder, a
// pipe or a device) opened for writing, only for those who may write it.
// Made when missing and `crea`; one that is not private is then replaced
// by a new private one (made beside and renamed over it), so that a
// descriptor someone holds on the old one holds nothing. A missing one not
// made is no failure (no descriptor) when the folder would take it; the
// look (`crea` false) changes nothing.
Resultado<Descriptor> AbreArchivo(const Lugar& l, bool crea) {
  constexpr int kComun = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  const QByteArray ruta = l.Archivo();
  mode_t deseado = 0600;
  std::pair<dev_t, ino_t> hecho{};
  for (int vuelta = 0;; ++vuelta) {
    Descriptor fd(::open(ruta.constData(), kComun | (crea ? O_CREAT : 0), 0600));
    if (!fd) {
      const int codigo = errno;
      // Another user's file that this one may not open: a start replaces it.
      if (crea || (codigo != ENOENT && codigo != EACCES)) return NoSeToma(codigo, ruta);
      // Asked without making it: would a start make it?
      if (::faccessat(AT_FDCWD, l.carpeta.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return NoSeToma(errno, ruta);
      return Descriptor();
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return NoSeToma(errno, ruta);
    if (!S_ISREG(st.st_mode))
      return Rehusa(ruta, QStringLiteral("no es un archivo normal; qu\u00edtelo y el programa lo crear\u00e1"));
    // The new one, made 0600 so that nobody else could open it meanwhile,
    // gets the group's write permission that the old one gave.
    if (vuelta > 0 && st.st_uid == ::geteuid() && st.st_ino == hecho.second && st.st_dev == hecho.first) {
      if (::fchmod(fd.get(), deseado) != 0) return NoSeToma(errno, ruta);
      return fd;
    }
    if (!crea || Privado(st)) return fd;
    if (vuelta > 0) return Rehusa(ruta, QStringLiteral("otro programa lo reemplaza sin cesar"));
    fd.Cierra();
    // Only when it is still the file looked at: another start may have
    // replaced it already, and its new one is the lock.
    struct stat ahora;
    if (::lstat(ruta.constData(), &ahora) != 0 || ahora.st_dev != st.st_dev || ahora.st_ino != st.st_ino)
      continue;
    deseado = (0600 | (st.st_uid == ::geteuid() ? st.st_mode & ~LecturaSinEscritura(st.st_mode) : 0)) & 0660;
    Resultado<std::pair<dev_t, ino_t>> nuevo = reemplazo::EscribeNuevo(QFile::decodeName(ruta), ruta, QByteArray(), 0600);
    if (!nuevo) {
      Fallo f = nuevo.fallo();
      f.descripcion = QStringLiteral("no se puede tomar el bloqueo de la instalaci\u00f3n (") +
                      QFile::decodeName(ruta) + QStringLiteral("): ") + f.descripcion;
      return f;
    }
    hecho = nuevo.valor();
  }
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

class CerrojoPosix : public Cerrojo {
 public:
  CerrojoPosix(Descriptor archivo, bool escrito) : archivo_(std::move(archivo)), escrito_(escrito) {}
  ~CerrojoPosix() override {
    // The number goes before the lock: a reader finds no stale number.
    if (escrito_ && ::ftruncate(archivo_.get(), 0) != 0) {
    }
  }

 private:
  Descriptor archivo_;
  bool escrito_;
};

// Where the lock is, with the refusals that a start and a look share: a
// registry folder that cannot be reached, a registry file with more than
// one name.
Resultado<Lugar> LugarUsable(const Ajustes& ajustes) {
  Resultado<Lugar> lugar = LugarDe(ajustes.archivoRegistro);
  if (!lugar) {
    Fallo f = lugar.fallo();
    f.descripcion = QStringLiteral("no se puede tomar el bloqueo de la instalaci\u00f3n (ZEFI_REGISTRO=") +
                    ajustes.archivoRegistro + QStringLiteral("): ") + f.descripcion;
    return f;
  }
  const QByteArray registro = lugar.valor().carpeta + '/' + lugar.valor().nombre;
  struct stat st;
  if (::stat(registro.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1)
    return Fallo{errores::kNombreArchivoIncorrecto,
                 QStringLiteral("el archivo de registro ") + QFile::decodeName(registro) +
                     QStringLiteral(
                         " tiene %1 nombres (enlaces duros): guardar la fecha encriptada lo reemplaza, y sus "
                         "nombres quedar\u00edan en archivos distintos, cada uno con su propio bloqueo; "
                         "deje uno solo (o use un enlace simb\u00f3lico)")
                         .arg(st.st_nlink)};
  return lugar;
}

}  // namespace

Toma TomaInstalacion(const Ajustes& ajustes) {
  Resultado<Lugar> lugar = LugarUsable(ajustes);
  if (!lugar) return lugar.fallo();
  Resultado<Descriptor> abierto = AbreArchivo(lugar.valor(), true);
  if (!abierto) return abierto.fallo();
  Descriptor archivo = std::move(abierto).valor();

  const int intento = reemplazo::EsperaCerrojo(archivo.get(), LOCK_EX, kEsperaBreve, kPaso);
  if (intento > 0) return NoSeToma(intento, lugar.valor().Archivo());
  if (intento == reemplazo::kOcupado) return Ocupado{ProcesoDe(archivo.get())};

  bool escrito = false;
  struct stat st;
  if (::fstat(archivo.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1) {
    const QByteArray numero = QByteArray::number(static_cast<qlonglong>(::getpid())) + '\n';
    escrito = ::ftruncate(archivo.get(), 0) == 0 &&
              ::pwrite(archivo.get(), numero.constData(), static_cast<size_t>(numero.size()), 0) ==
                  static_cast<ssize_t>(numero.size());
  }
  return std::unique_ptr<Cerrojo>(std::make_unique<CerrojoPosix>(std::move(archivo), escrito));
}

Vistazo EnCurso(const Ajustes& ajustes) {
  Resultado<Lugar> lugar = LugarUsable(ajustes);
  if (!lugar) return lugar.fallo();
  Resultado<Descriptor> abierto = AbreArchivo(lugar.valor(), false);
  if (!abierto) return abierto.fallo();
  const Descriptor& archivo = abierto.valor();
  if (!archivo) return Libre{};
  // One that is not private a start replaces, and whoever holds it holds
  // nothing; would the folder take the new one?
  struct stat st;
  if (::fstat(archivo.get(), &st) == 0 && !Privado(st)) {
    if (::faccessat(AT_FDCWD, lugar.valor().carpeta.constData(), W_OK | X_OK, AT_EACCESS) != 0)
      return NoSeToma(errno, lugar.valor().Archivo());
    return Libre{};
  }
  const int intento = reemplazo::EsperaCerrojo(archivo.get(), LOCK_SH, std::chrono::milliseconds(0), kPaso);
  if (intento > 0) return NoSeToma(intento, lugar.valor().Archivo());
  if (intento == reemplazo::kOcupado) return Ocupado{ProcesoDe(archivo.get())};
  return Libre{};  // closing the descriptor lets go of what was taken
}

QString Donde(const Ajustes& ajustes) {
  Resultado<Lugar> lugar = LugarDe(ajustes.archivoRegistro);
  if (!lugar) return ajustes.archivoRegistro + QString::fromLatin1(kSufijo);
  return QFile::decodeName(lugar.valor().Archivo());
}

}  // namespace zefi::bloqueo
