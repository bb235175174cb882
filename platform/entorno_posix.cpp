// The POSIX host: Windows-form paths go through platform/rutas.h, host errors
// through rutas::FalloPosix, text through the configured code page.
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <locale.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/ajustes.h"
#include "platform/codigo_pagina.h"
#include "platform/entorno_anfitrion.h"
#include "platform/errores.h"
#include "platform/fechas.h"
#include "platform/lector_texto.h"
#include "platform/reemplazo_posix.h"
#include "platform/rutas.h"

extern char** environ;

namespace zefi {

namespace anfitrion {
QString ArchivoRegistroPorDefecto() { return QStringLiteral("/etc/zefi/zefi.reg"); }
QString CarpetaUnidadesPorDefecto() { return QStringLiteral("/etc/zefi/dosdevices"); }
// Wine's command interpreter: the only place on this host where regsvr32
// and the components can be.
QStringList InterpretePorDefecto() {
  return {QStringLiteral("wine"), QStringLiteral("cmd"), QStringLiteral("/c")};
}
QString PlantillaOdbcPorDefecto() {
  return QStringLiteral("DRIVER={FreeTDS};SERVER={servidor};UID={usuario};PWD={clave}");
}
QByteArray CodigoPaginaPorDefecto() { return QByteArrayLiteral("windows-1252"); }
bool InterpreteConfigurable() { return true; }

// Wine takes its locale as the C library does (LC_ALL, then LC_CTYPE, then
// LANG; "C" when that locale is not installed here) and reads a batch in
// that locale's OEM code page: C and en_US give 437, es_ES 850. Languages
// outside this table give nothing, and then only plain ASCII is written.
QByteArray CodigoPaginaCmdPorDefecto() {
  QByteArray nombre = qgetenv("LC_ALL");
  if (nombre.isEmpty()) nombre = qgetenv("LC_CTYPE");
  if (nombre.isEmpty()) nombre = qgetenv("LANG");
  if (locale_t instalado = ::newlocale(LC_CTYPE_MASK, "", locale_t{}); instalado != locale_t{}) {
    ::freelocale(instalado);
  } else {
    nombre.clear();
  }
  // language[_territory][.codeset][@modifier]
  const QByteArray sinResto = nombre.split('.').first().split('@').first();
  const QByteArray idioma = sinResto.split('_').first().toLower();
  const QByteArray pais = sinResto.contains('_') ? sinResto.split('_').last().toUpper() : QByteArray();
  if (nombre.isEmpty() || idioma == "c" || idioma == "posix") return "IBM437";
  if (idioma == "en") return (pais == "US" || pais == "ZA" || pais == "IN" || pais == "PH") ? "IBM437" : "IBM850";
  static const struct {
    const char* pagina;
    std::array<const char*, 16> idiomas;
  } tabla[] = {
      {"IBM850", {"es", "fr", "de", "it", "pt", "nl", "da", "sv", "nb", "nn", "no", "fi", "ca", "eu", "gl", "is"}},
      {"IBM852", {"cs", "pl", "hu", "sk", "sl", "hr", "ro", "sq", "bs"}},
      {"IBM866", {"ru", "uk", "be", "bg"}},
      {"IBM857", {"tr"}},
      {"IBM737", {"el"}},
      {"IBM775", {"lt", "lv", "et"}},
      {"IBM862", {"he"}},
  };
  for (const auto& fila : tabla)
    for (const char* i : fila.idiomas)
      if (i != nullptr && idioma == i) return fila.pagina;
  return {};
}

QByteArray AjusteDado(const char* nombre) { return qgetenv(nombre); }

std::optional<QString> CarpetaUnidadesInservible(const QString& carpeta) {
  const QByteArray ruta = QFile::encodeName(carpeta);
  struct stat st;
  if (::stat(ruta.constData(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return QStringLiteral("no existe");
    return QStringLiteral("no se puede consultar: ") + rutas::FalloPosix(errno, {}, ruta).descripcion;
  }
  if (!S_ISDIR(st.st_mode)) return QStringLiteral("no es una carpeta");
  // Found as the file layer finds it: "c:" or "C:", a folder or a link to one.
  const Resultado<QByteArray> c = rutas::AAnfitrion(QStringLiteral("C:\\"), carpeta);
  if (!c)
    return QStringLiteral(
        "no tiene la unidad C: (una entrada c: que sea la carpeta de la unidad o un enlace a "
        "ella)");
  if (::faccessat(AT_FDCWD, c.valor().constData(), X_OK, AT_EACCESS) != 0)
    return QStringLiteral("tiene la unidad C:, pero no se puede entrar en ella: ") +
           rutas::FalloPosix(errno, {}, c.valor()).descripcion;
  return std::nullopt;
}

std::optional<QString> ArchivoRegistroInservible(const QString& archivo) {
  struct stat st;
  if (::stat(QFile::encodeName(archivo).constData(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? std::optional(QStringLiteral("no existe")) : std::nullopt;
  if (!S_ISREG(st.st_mode)) return QStringLiteral("no es un archivo");
  return std::nullopt;
}
}  // namespace anfitrion

namespace {

// Windows has no write bit for root to override: a file without any write
// permission bit is read-only, whoever runs the tool.
using reemplazo::SoloLectura;

void Cierra(int fd) {
  // close() is not retried on EINTR: on Linux the descriptor is gone anyway.
  ::close(fd);
}

// Closes the descriptor it holds, if any, when it goes.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) Cierra(fd);
  }
};

// `fd`, or a close-on-exec copy of it above the standard descriptors when it
// is one of them (stdio was closed), so that the children's redirections
// cannot clobber it. -1 with errno set when no descriptor is left.
int SobreEstandar(int fd) {
  if (fd > STDERR_FILENO) return fd;
  const int alto = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  const int codigo = errno;
  Cierra(fd);
  errno = codigo;
  return alto;
}

// The script's path as cmd must get it: Windows-form, for cmd resolves it
// through Wine's drives, not the host's folders. Wine hands a word without
// blanks to cmd unquoted, where "/" starts a switch and the characters below
// expand or end the command, so a path holding them is refused; a path
// rooted without a drive is on C:, as this host maps it.
Resultado<QByteArray> RutaParaCmd(const QString& ruta) {
  QString r = ruta;
  r.replace(u'/', u'\\');
  if (r.startsWith(u'\\')) r.prepend(QStringLiteral("C:"));
  for (QChar ch : r)
    if (ch.isSpace() || ch.unicode() < 0x20 || QStringView(u"%^&|<>()!,;=@\"").contains(ch))
      return errores::Crea(errores::kNombreArchivoIncorrecto, ruta);
  return QFile::encodeName(r);
}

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

// The script as a POSIX shell must get it, in an anonymous memory file: the
// same bytes without any CR, which cmd drops from every line too and which a
// shell would keep as part of the last argument. The file on disk stays as
// it was written. The descriptor is close-on-exec.
Resultado<int> CopiaParaShell(QByteArray bytes, const QString& ruta, const QByteArray& rutaAnfitrion) {
  bytes.replace("\r", "");
  const int memoria = ::memfd_create("script", MFD_CLOEXEC);
  if (memoria < 0) return rutas::FalloPosix(errno, ruta, rutaAnfitrion);
  Descriptor copia{SobreEstandar(memoria)};
  if (copia.fd < 0) return rutas::FalloPosix(errno, ruta, rutaAnfitrion);
  if (Estado e = reemplazo::EscribeTodo(copia.fd, bytes, ruta, rutaAnfitrion); !e) return e;
  if (::lseek(copia.fd, 0, SEEK_SET) != 0) return rutas::FalloPosix(errno, ruta, rutaAnfitrion);
  return std::exchange(copia.fd, -1);
}

// Writes the batch under a name of its own in the script's folder, made new
// (O_EXCL) and never through a link (O_NOFOLLOW), and renames it over the
// script's name: whatever was there, a link included, is replaced and never
// written through, and the file is this program's own. Gives the new
// file's device and inode, by which the watcher knows it later.
Resultado<std::pair<dev_t, ino_t>> EscribeLoteNuevo(const QString& ruta, const QByteArray& rutaAnfitrion,
                                                    const QByteArray& bytes) {
  // A folder or a read-only file there is kept: the check-only start asks the same.
  if (Estado e = reemplazo::RechazoDelLote(ruta, rutaAnfitrion); !e) return e.fallo();
  return reemplazo::EscribeNuevo(ruta, rutaAnfitrion, bytes, 0644);
}

// Deletes the script when it is still the file that was started (same
// device and inode) and not read-only.
void BorraSiEsElMismo(const char* script, dev_t dispositivo, ino_t nodo) {
  struct stat st;
  if (::lstat(script, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == dispositivo && st.st_ino == nodo &&
      !SoloLectura(st.st_mode))
    ::unlink(script);
}

// What execve would refuse of `programa`, asked without running it (the
// host's error number, 0 for nothing): no execute permission for this
// process, a file system mounted noexec, a "#!" line whose interpreter is
// missing or cannot be executed in turn (as deep as the kernel follows).
int NoEjecutable(const QByteArray& programa, int nivel = 0) {
  if (::faccessat(AT_FDCWD, programa.constData(), X_OK, AT_EACCESS) != 0) return errno;
  struct stat st;
  if (::stat(programa.constData(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EACCES;
  struct statvfs v;
  if (::statvfs(programa.constData(), &v) == 0 && (v.f_flag & ST_NOEXEC)) return EACCES;
  Descriptor d{::open(programa.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY)};
  if (d.fd < 0) return 0;  // the kernel reads it even so
  char cabeza[256];
  ssize_t n;
  do {
    n = ::pread(d.fd, cabeza, sizeof cabeza, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 2 || cabeza[0] != '#' || cabeza[1] != '!') return 0;
  qsizetype i = 2;
  while (i < n && (cabeza[i] == ' ' || cabeza[i] == '\t')) ++i;
  qsizetype fin = i;
  while (fin < n && cabeza[fin] != ' ' && cabeza[fin] != '\t' && cabeza[fin] != '\n') ++fin;
  if (fin == i) return ENOEXEC;
  if (nivel >= 4) return ELOOP;
  return NoEjecutable(QByteArray(cabeza + i, fin - i), nivel + 1);
}

// A started interpreter, our child, and the script written for it.
struct LoteIniciado {
  pid_t proceso;
  QByteArray script;
  dev_t dispositivo;
  ino_t nodo;
};

// Reaps `proceso` if it has ended. True when it is gone: also when it was
// reaped elsewhere (SIGCHLD ignored reaps at once).
bool Recogido(pid_t proceso) {
  int estado;
  pid_t r;
  do {
    r = ::waitpid(proceso, &estado, WNOHANG);
  } while (r < 0 && errno == EINTR);
  return r == proceso || (r < 0 && errno == ECHILD);
}

// Waits for `proceso` to end, up to `limite`. A process descriptor tells
// at once; without one (an older kernel) the state is looked at every 5 ms.
bool EsperaProceso(pid_t proceso, std::chrono::milliseconds limite) {
  const auto hasta = std::chrono::steady_clock::now() + limite;
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, proceso, 0));
  Descriptor d{pidfd};
  while (!Recogido(proceso)) {
    const auto falta =
        std::chrono::duration_cast<std::chrono::milliseconds>(hasta - std::chrono::steady_clock::now());
    if (falta.count() <= 0) return false;
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(std::min<int64_t>(falta.count() + 1, 1000)));
    } else {
      ::usleep(5000);
    }
  }
  return true;
}

// Ends an interpreter that is still running: asked first, then forced.
void Termina(pid_t proceso) {
  ::kill(proceso, SIGTERM);
  if (EsperaProceso(proceso, std::chrono::milliseconds(2000))) return;
  ::kill(proceso, SIGKILL);
  EsperaProceso(proceso, std::chrono::seconds(5));  // only a process stuck in the kernel outlives it
}

class EntornoPosix : public Entorno {
 public:
  explicit EntornoPosix(const Ajustes& ajustes)
      : carpetaUnidades_(ajustes.carpetaUnidades),
        interprete_(ajustes.interprete.isEmpty() ? anfitrion::InterpretePorDefecto() : ajustes.interprete),
        clase_(ClasificaInterprete(interprete_)),
        // One that cannot be told is read as the stricter: a POSIX shell.
        tipo_(clase_.value_or(TipoInterprete::kShellPosix)),
        codigo_(ajustes.codigoPagina) {
    // Only cmd reads in that page; a shell reads the file's own.
    if (tipo_ == TipoInterprete::kCmd && !ajustes.codigoPaginaCmd.isEmpty() &&
        CodigoPagina::AsciiSeguro(ajustes.codigoPaginaCmd))
      codigoCmd_.emplace(ajustes.codigoPaginaCmd);
  }

  bool ExisteArchivo(const QString& ruta) override {
    auto anfitrion = Mapea(ruta);
    if (!anfitrion) return false;
    struct stat st;
    if (::stat(anfitrion.valor().constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const QByteArray& r = anfitrion.valor();
    return r.at(r.lastIndexOf('/') + 1) != '.';
  }

  Resultado<int64_t> LongitudArchivo(const QString& ruta) override {
    auto anfitrion = Mapea(ruta);
    if (!anfitrion) return anfitrion.fallo();
    struct stat st;
    if (::stat(anfitrion.valor().constData(), &st) != 0)
      return rutas::FalloPosix(errno, ruta, anfitrion.valor());
    if (S_ISDIR(st.st_mode)) return rutas::FalloPosix(EISDIR, ruta, anfitrion.valor());
    return static_cast<int64_t>(st.st_size);
  }

  Resultado<std::unique_ptr<LectorLineas>> AbreLectura(const QString& ruta) override {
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

  Estado CreaArchivo(const QString& ruta, const QString& texto) override {
    return Escribe(ruta, UnTrozo(texto), O_TRUNC);
  }

  Resultado<QString> AgregaArchivo(const QString& ruta, const QString& texto) override {
    return AgregaArchivoPorTrozos(ruta, UnTrozo(texto));
  }

  Resultado<QString> AgregaArchivoPorTrozos(const QString& ruta, const Trozos& trozos) override {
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

  bool EsEnlace(const QString& ruta) {
    auto anfitrion = Mapea(ruta);
    struct stat st;
    return anfitrion && ::lstat(anfitrion.valor().constData(), &st) == 0 && S_ISLNK(st.st_mode);
  }

  Estado BorraArchivo(const QString& ruta) override {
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

  std::optional<QByteArray> CodificaLote(QStringView texto) override {
    if (tipo_ != TipoInterprete::kCmd) return codigo_.CodificaExacto(texto);
    if (codigoCmd_) return codigoCmd_->CodificaExacto(texto);
    // Wine's page is not known: plain ASCII reads the same in all of them.
    for (QChar ch : texto)
      if (ch.unicode() >= 0x80) return std::nullopt;
    return texto.toLatin1();
  }

  // A batch still running when the program ends without asking is waited
  // for here, as the program would.
  ~EntornoPosix() override { EsperaLotes(kEsperaLotes); }

  // What IniciaLote works out before anything is written: the script's host
  // path, the interpreter found, and for cmd the path it is given.
  struct Preparado {
    QByteArray script;
    QString programa;
    QByteArray argumentoCmd;
  };

  // The checks of IniciaLote that come before anything is written, in its
  // order: the path maps, the interpreter is told and found, cmd can be
  // given the path. What they found, or the failure IniciaLote would give.
  Resultado<Preparado> AntesDelLote(const QString& ruta) {
    auto anfitrion = Mapea(ruta);
    if (!anfitrion) return anfitrion.fallo();
    if (!clase_) {
      return errores::Crea(errores::kNombreArchivoIncorrecto,
                           interprete_.join(u' ') +
                               QStringLiteral(", el int\u00e9rprete de comandos (ZEFI_INTERPRETE), no se reconoce"));
    }
    auto programa = BuscaInterprete(interprete_);
    if (!programa) return programa.fallo();
    Preparado p{anfitrion.valor(), programa.valor(), {}};
    if (tipo_ == TipoInterprete::kCmd) {
      auto argumento = RutaParaCmd(ruta);
      if (!argumento) return argumento.fallo();
      p.argumentoCmd = argumento.valor();
    }
    return p;
  }

  Estado PruebaLote(const QString& ruta) override {
    auto preparado = AntesDelLote(ruta);
    if (!preparado) return preparado.fallo();
    // What EscribeLoteNuevo refuses on its own, then what the host would.
    const QByteArray& script = preparado.valor().script;
    if (Estado e = reemplazo::RechazoDelLote(ruta, script); !e) return e;
    if (Estado e = reemplazo::PreveReemplazo(ruta, script); !e) return e;
    // Then what starting the interpreter would refuse, as IniciaLote says it.
    const QByteArray programa = QFile::encodeName(preparado.valor().programa);
    if (const int codigo = NoEjecutable(programa); codigo != 0)
      return rutas::FalloPosix(codigo, interprete_.first(), programa);
    return {};
  }

  Estado IniciaLote(const QString& ruta, const QByteArray& bytes) override {
    // Everything the start needs is made before the script is written, so
    // that a failure here leaves nothing behind.
    auto preparado = AntesDelLote(ruta);
    if (!preparado) return preparado.fallo();
    const QByteArray& script = preparado.valor().script;
    const QByteArray programaAnfitrion = QFile::encodeName(preparado.valor().programa);
    std::vector<QByteArray> argumentos;
    for (const QString& a : interprete_) argumentos.push_back(QFile::encodeName(a));
    Descriptor entrada;
    if (tipo_ == TipoInterprete::kCmd) {
      argumentos.push_back(preparado.valor().argumentoCmd);
    } else {
      auto copia = CopiaParaShell(bytes, ruta, script);
      if (!copia) return copia.fallo();
      entrada.fd = copia.valor();
      argumentos.push_back("/dev/stdin");
    }
    std::vector<char*> argv;
    for (QByteArray& a : argumentos) argv.push_back(a.data());
    argv.push_back(nullptr);

    auto escrito = EscribeLoteNuevo(ruta, script, bytes);
    if (!escrito) return escrito.fallo();
    const auto [dispositivo, nodo] = escrito.valor();

    // Our own child, started without copying this process (vfork-like):
    // in our process group, so that a stop sent to the group ends it too.
    // It gets no descriptor but its standard ones, and neither our blocked
    // signals nor our ignored ones.
    posix_spawn_file_actions_t acciones;
    posix_spawnattr_t atributos;
    ::posix_spawn_file_actions_init(&acciones);
    ::posix_spawnattr_init(&atributos);
    if (entrada.fd >= 0)
      ::posix_spawn_file_actions_adddup2(&acciones, entrada.fd, STDIN_FILENO);
    else
      ::posix_spawn_file_actions_addopen(&acciones, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&acciones, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(&acciones, STDOUT_FILENO, STDERR_FILENO);
    ::posix_spawn_file_actions_addclosefrom_np(&acciones, STDERR_FILENO + 1);
    sigset_t ninguna, todas;
    sigemptyset(&ninguna);
    sigfillset(&todas);
    ::posix_spawnattr_setsigmask(&atributos, &ninguna);
    ::posix_spawnattr_setsigdefault(&atributos, &todas);
    ::posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t proceso = -1;
    const int codigo =
        ::posix_spawn(&proceso, programaAnfitrion.constData(), &acciones, &atributos, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&acciones);
    ::posix_spawnattr_destroy(&atributos);
    if (codigo != 0) {
      BorraSiEsElMismo(script.constData(), dispositivo, nodo);  // nothing will read it
      return rutas::FalloPosix(codigo, interprete_.first(), programaAnfitrion);
    }
    std::lock_guard<std::mutex> l(mutexLotes_);
    lotes_.push_back({proceso, script, dispositivo, nodo});
    return {};
  }

  void EsperaLotes(std::chrono::milliseconds limite) override {
    std::lock_guard<std::mutex> l(mutexLotes_);
    const auto hasta = std::chrono::steady_clock::now() + limite;
    for (const LoteIniciado& lote : lotes_) {
      const auto falta = std::max(
          std::chrono::milliseconds(0),
          std::chrono::duration_cast<std::chrono::milliseconds>(hasta - std::chrono::steady_clock::now()));
      if (!EsperaProceso(lote.proceso, falta)) Termina(lote.proceso);
      BorraSiEsElMismo(lote.script.constData(), lote.dispositivo, lote.nodo);
    }
    lotes_.clear();
  }

  TipoInterprete Interprete() override { return tipo_; }

  QDateTime Ahora() override { return QDateTime::currentDateTime(); }

  QChar SeparadorFecha() override {
    const QLocale local = QLocale::system();
    if (local.language() == QLocale::C) return u'/';
    return fechas::SeparadorDeFormato(local.dateFormat(QLocale::ShortFormat));
  }

  Resultado<QString> NombreEquipo() override {
    char nombre[256] = {};
    if (::gethostname(nombre, sizeof nombre - 1) != 0) return rutas::FalloPosix(errno, {}, {});
    const QString completo = QString::fromLocal8Bit(nombre);
    return completo.left(completo.indexOf(u'.'));
  }

  QString RutaAnfitrion(const QString& ruta) override {
    auto anfitrion = Mapea(ruta);
    if (!anfitrion) return ruta;
    const QFileInfo info(QFile::decodeName(anfitrion.valor()));
    // The drive folder is often a link ("c:" to the drive's folder): the
    // resolved path is the one a person finds with ls.
    const QString real = info.canonicalFilePath();
    return real.isEmpty() ? info.absoluteFilePath() : real;
  }

 private:
  Resultado<QByteArray> Mapea(const QString& ruta) { return rutas::AAnfitrion(ruta, carpetaUnidades_); }

  // Opens with `modo` (O_TRUNC or O_APPEND), writes the pieces as they come
  // and closes. The folder is never created.
  Estado Escribe(const QString& ruta, const Trozos& trozos, int modo) {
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

  QString carpetaUnidades_;
  QStringList interprete_;
  std::optional<TipoInterprete> clase_;  // none when it cannot be told
  TipoInterprete tipo_;
  CodigoPagina codigo_;
  std::optional<CodigoPagina> codigoCmd_;  // none when Wine's is not known
  std::mutex mutexLotes_;
  std::vector<LoteIniciado> lotes_;  // started and not yet waited for
};

}  // namespace

Resultado<QString> BuscaInterprete(const QStringList& interprete) {
  const QString orden = interprete.value(0);
  const QString programa = orden.isEmpty()            ? QString()
                           : !orden.contains(u'/')    ? QStandardPaths::findExecutable(orden)
                           : QFileInfo::exists(orden) ? orden
                                                      : QString();
  if (programa.isEmpty())
    return errores::Crea(errores::kArchivoNoEncontrado,
                         orden + QStringLiteral(", el int\u00e9rprete de comandos (ZEFI_INTERPRETE)"));
  return programa;
}

std::unique_ptr<Entorno> CreaEntornoAnfitrion(const Ajustes& ajustes) {
  return std::make_unique<EntornoPosix>(ajustes);
}

Entorno& Entorno::PorDefecto() {
  static EntornoPosix anfitrion(Ajustes::DelEntorno());
  return anfitrion;
}

}  // namespace zefi
