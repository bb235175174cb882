// The POSIX host: Windows-form paths go through platform/rutas.h, host errors
// through rutas::FalloPosix, text through the configured code page.
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStandardPaths>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "platform/ajustes.h"
#include "platform/codigo_pagina.h"
#include "platform/entorno_anfitrion.h"
#include "platform/errores.h"
#include "platform/fechas.h"
#include "platform/lector_texto.h"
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
}  // namespace anfitrion

namespace {

// Windows has no write bit for root to override: a file without any write
// permission bit is read-only, whoever runs the tool.
bool SoloLectura(mode_t modo) { return (modo & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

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

// The last component of a program word, with either separator, lower case.
QString NombrePrograma(const QString& palabra) {
  return palabra.mid(qMax(palabra.lastIndexOf(u'/'), palabra.lastIndexOf(u'\\')) + 1).toLower();
}

bool EsCmd(const QString& palabra) {
  const QString nombre = NombrePrograma(palabra);
  return nombre == u"cmd" || nombre == u"cmd.exe";
}

// Wine's loader under its usual names: wine, wine64, wine-stable...
bool EsWine(const QString& palabra) {
  static const QRegularExpression nombres(QStringLiteral("^wine(64)?(-[a-z]+)?$"));
  return nombres.match(NombrePrograma(palabra)).hasMatch();
}

// cmd itself, or cmd under Wine. Anything else is taken for a POSIX shell,
// whose reading of a quoted text is the stricter one.
TipoInterprete Clasifica(const QStringList& interprete) {
  if (EsCmd(interprete.value(0))) return TipoInterprete::kCmd;
  if (EsWine(interprete.value(0)) && EsCmd(interprete.value(1))) return TipoInterprete::kCmd;
  return TipoInterprete::kShellPosix;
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
Resultado<int> CopiaParaShell(const QString& ruta, const QByteArray& rutaAnfitrion) {
  const int origen = ::open(rutaAnfitrion.constData(), O_RDONLY | O_CLOEXEC);
  if (origen < 0) return rutas::FalloPosix(errno, ruta, rutaAnfitrion);
  FuenteDescriptor fuente(origen, ruta, rutaAnfitrion);
  QByteArray bytes;
  for (;;) {
    auto bloque = fuente.Lee(64 * 1024);
    if (!bloque) return bloque.fallo();
    if (bloque.valor().isEmpty()) break;
    bytes += bloque.valor();
  }
  bytes.replace("\r", "");

  const int memoria = ::memfd_create("script", MFD_CLOEXEC);
  if (memoria < 0) return rutas::FalloPosix(errno, ruta, rutaAnfitrion);
  Descriptor copia{SobreEstandar(memoria)};
  if (copia.fd < 0) return rutas::FalloPosix(errno, ruta, rutaAnfitrion);
  qsizetype escritos = 0;
  while (escritos < bytes.size()) {
    const ssize_t n =
        ::write(copia.fd, bytes.constData() + escritos, static_cast<size_t>(bytes.size() - escritos));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return rutas::FalloPosix(errno, ruta, rutaAnfitrion);
    escritos += n;
  }
  if (::lseek(copia.fd, 0, SEEK_SET) != 0) return rutas::FalloPosix(errno, ruta, rutaAnfitrion);
  return std::exchange(copia.fd, -1);
}

// Writes `aviso` the number `codigo` and ends the process. For the children
// of IniciaOculto: async-signal-safe calls only.
[[noreturn]] void Aborta(int aviso, int codigo) {
  [[maybe_unused]] ssize_t n = ::write(aviso, &codigo, sizeof codigo);
  ::_exit(127);
}

// The first child of IniciaOculto. It leaves our session and forks the
// watcher, then ends at once so that the caller reaps it and the watcher is
// nobody's child of ours. The watcher runs the interpreter itself, or, to
// delete the script afterwards, forks it and waits for it. A failure to start
// goes back through `aviso` (close-on-exec, so a successful start closes it).
// The interpreter's input is `entrada`, or nothing when it is -1.
[[noreturn]] void Desacopla(const char* programa, char* const* argv, char* const* envp, const char* script,
                            bool borrar, int entrada, int aviso) {
  ::setsid();
  const int nulo = ::open("/dev/null", O_RDWR);
  if (nulo < 0) Aborta(aviso, errno);
  ::dup2(nulo, STDOUT_FILENO);
  ::dup2(nulo, STDERR_FILENO);
  ::dup2(entrada >= 0 ? entrada : nulo, STDIN_FILENO);
  if (nulo > STDERR_FILENO) ::close(nulo);
  if (aviso > STDERR_FILENO + 1) ::close_range(STDERR_FILENO + 1, aviso - 1, 0);
  ::close_range(aviso + 1, ~0U, 0);
  struct sigaction defecto = {};
  defecto.sa_handler = SIG_DFL;
  sigemptyset(&defecto.sa_mask);
  ::sigaction(SIGCHLD, &defecto, nullptr);
  ::sigaction(SIGPIPE, &defecto, nullptr);
  sigset_t ninguna;
  sigemptyset(&ninguna);
  ::sigprocmask(SIG_SETMASK, &ninguna, nullptr);

  const pid_t vigia = ::fork();
  if (vigia < 0) Aborta(aviso, errno);
  if (vigia > 0) ::_exit(0);

  if (!borrar) {
    ::execve(programa, argv, envp);
    Aborta(aviso, errno);
  }
  int arranque[2];
  if (::pipe2(arranque, O_CLOEXEC) != 0) Aborta(aviso, errno);
  const pid_t interprete = ::fork();
  if (interprete < 0) Aborta(aviso, errno);
  if (interprete == 0) {
    ::execve(programa, argv, envp);
    Aborta(arranque[1], errno);
  }
  ::close(arranque[1]);
  int codigo = 0;
  ssize_t n;
  do {
    n = ::read(arranque[0], &codigo, sizeof codigo);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof codigo)) Aborta(aviso, codigo);  // it never ran: keep the script
  ::close(aviso);
  int estado;
  while (::waitpid(interprete, &estado, 0) < 0 && errno == EINTR) {
  }
  struct stat st;
  if (::stat(script, &st) == 0 && S_ISREG(st.st_mode) && !SoloLectura(st.st_mode)) ::unlink(script);
  ::_exit(0);
}

class EntornoPosix : public Entorno {
 public:
  explicit EntornoPosix(const Ajustes& ajustes)
      : carpetaUnidades_(ajustes.carpetaUnidades),
        interprete_(ajustes.interprete.isEmpty() ? anfitrion::InterpretePorDefecto() : ajustes.interprete),
        tipo_(Clasifica(interprete_)),
        codigo_(ajustes.codigoPagina) {}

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
    return Escribe(ruta, texto, O_TRUNC);
  }

  Estado AgregaArchivo(const QString& ruta, const QString& texto) override {
    // A log is never written through a link: one planted at its name would
    // have the entry appended to any file the tool can write.
    return Escribe(ruta, texto, O_APPEND | O_NOFOLLOW);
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

  Estado IniciaOculto(const QString& ruta, bool borrarAlTerminar) override {
    auto anfitrion = Mapea(ruta);
    if (!anfitrion) return anfitrion.fallo();
    QByteArray script = anfitrion.valor();
    struct stat st;
    if (::stat(script.constData(), &st) != 0) return rutas::FalloPosix(errno, ruta, script);
    if (!S_ISREG(st.st_mode)) return errores::Crea(errores::kArchivoNoEncontrado, ruta);

    // Everything the children need is made here: after fork they may only
    // make async-signal-safe calls.
    const QString& orden = interprete_.first();
    const QString programa = !orden.contains(u'/')      ? QStandardPaths::findExecutable(orden)
                             : QFileInfo::exists(orden) ? orden
                                                        : QString();
    if (programa.isEmpty()) {
      return errores::Crea(errores::kArchivoNoEncontrado,
                           orden + QStringLiteral(", el int\u00e9rprete de comandos (ZEFI_INTERPRETE)"));
    }
    const QByteArray programaAnfitrion = QFile::encodeName(programa);
    std::vector<QByteArray> argumentos;
    for (const QString& a : interprete_) argumentos.push_back(QFile::encodeName(a));
    Descriptor entrada;
    if (tipo_ == TipoInterprete::kCmd) {
      auto argumento = RutaParaCmd(ruta);
      if (!argumento) return argumento.fallo();
      argumentos.push_back(argumento.valor());
    } else {
      auto copia = CopiaParaShell(ruta, script);
      if (!copia) return copia.fallo();
      entrada.fd = copia.valor();
      argumentos.push_back("/dev/stdin");
    }
    std::vector<char*> argv;
    for (QByteArray& a : argumentos) argv.push_back(a.data());
    argv.push_back(nullptr);

    int aviso[2];
    if (::pipe2(aviso, O_CLOEXEC) != 0) return rutas::FalloPosix(errno, ruta, script);
    aviso[1] = SobreEstandar(aviso[1]);
    if (aviso[1] < 0) {
      Cierra(aviso[0]);
      return rutas::FalloPosix(EMFILE, ruta, script);
    }
    const pid_t hijo = ::fork();
    if (hijo < 0) {
      const int codigo = errno;
      Cierra(aviso[0]);
      Cierra(aviso[1]);
      return rutas::FalloPosix(codigo, ruta, script);
    }
    if (hijo == 0) {
      Cierra(aviso[0]);
      Desacopla(programaAnfitrion.constData(), argv.data(), environ, script.constData(), borrarAlTerminar,
                entrada.fd, aviso[1]);
    }
    Cierra(aviso[1]);
    int estado;
    while (::waitpid(hijo, &estado, 0) < 0 && errno == EINTR) {
    }
    int codigo = 0;
    ssize_t n;
    do {
      n = ::read(aviso[0], &codigo, sizeof codigo);
    } while (n < 0 && errno == EINTR);
    Cierra(aviso[0]);
    if (n == static_cast<ssize_t>(sizeof codigo)) {
      return rutas::FalloPosix(codigo, interprete_.first(), programaAnfitrion);
    }
    return {};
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

  // Opens with `modo` (O_TRUNC or O_APPEND), writes the text in one go and
  // closes. The folder is never created.
  Estado Escribe(const QString& ruta, const QString& texto, int modo) {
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
    const QByteArray bytes = codigo_.Codifica(texto);
    qsizetype escritos = 0;
    while (escritos < bytes.size()) {
      const ssize_t n =
          ::write(fd, bytes.constData() + escritos, static_cast<size_t>(bytes.size() - escritos));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        const int codigo = errno;
        Cierra(fd);
        return rutas::FalloPosix(codigo, ruta, r);
      }
      escritos += n;
    }
    // Some file systems report a full disk only here.
    if (::close(fd) != 0 && errno != EINTR) return rutas::FalloPosix(errno, ruta, r);
    return {};
  }

  QString carpetaUnidades_;
  QStringList interprete_;
  TipoInterprete tipo_;
  CodigoPagina codigo_;
};

}  // namespace

std::unique_ptr<Entorno> CreaEntornoAnfitrion(const Ajustes& ajustes) {
  return std::make_unique<EntornoPosix>(ajustes);
}

Entorno& Entorno::PorDefecto() {
  static EntornoPosix anfitrion(Ajustes::DelEntorno());
  return anfitrion;
}

}  // namespace zefi
