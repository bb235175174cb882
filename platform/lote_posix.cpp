// The POSIX host's batch: written beside its name and renamed over it, run
// by the interpreter as our child, waited for and deleted once it has ended.
#include <QFile>
#include <QFileInfo>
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

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/entorno_anfitrion.h"
#include "platform/entorno_posix.h"
#include "platform/errores.h"
#include "platform/reemplazo_posix.h"
#include "platform/rutas.h"

extern char** environ;

namespace zefi {

namespace posix {

namespace {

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

}  // namespace

Resultado<EntornoPosix::Preparado> EntornoPosix::AntesDelLote(const QString& ruta) {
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

Estado EntornoPosix::PruebaLote(const QString& ruta) {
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

Estado EntornoPosix::IniciaLote(const QString& ruta, const QByteArray& bytes) {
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

void EntornoPosix::EsperaLotes(std::chrono::milliseconds limite) {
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

}  // namespace posix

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

}  // namespace zefi
