// File-system faults: a log folder or a registry file whose file system
// cannot take a write (a full or a read-only one, for real where the sandbox
// lets us mount one, and by injection on the in-memory host), and the
// registry file under a writer that is killed mid-way. The disk cases keep the real POSIX host and file
// system on purpose, as the faults are the real ones; the rest is Mundo.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/componentes_falsos.h"
#include "fakes/entorno_memoria.h"
#include "fakes/mundo.h"
#include "fakes/pantalla_falsa.h"
#include "integracion/valores_grandes.h"
#include "platform/entorno_anfitrion.h"
#include "platform/errores.h"
#include "records/fecha_encriptada.h"
#include "records/log.h"
#include "scripts/ejecuta_script.h"
#include "settings/fabricas.h"

extern char** environ;

namespace zefi {
namespace {

const char kDentro[] = "ZEFI_INTEGRA_DENTRO";
const char kSinMontaje[] = "ZEFI_SIN_MONTAJE";

// A child process whose stdout and stderr come back through one pipe.
struct Hijo {
  pid_t pid = -1;
  int salida = -1;
};

std::optional<Hijo> Lanza(const QString& programa, const QStringList& argumentos, const char* entornoExtra) {
  std::vector<QByteArray> a{QFile::encodeName(programa)};
  for (const QString& s : argumentos) a.push_back(QFile::encodeName(s));
  std::vector<char*> argv;
  for (QByteArray& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
  std::string extra = entornoExtra ? entornoExtra : "";
  if (!extra.empty()) envp.push_back(extra.data());
  envp.push_back(nullptr);

  int tubo[2];
  if (::pipe2(tubo, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    ::dup2(tubo[1], STDOUT_FILENO);
    ::dup2(tubo[1], STDERR_FILENO);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(tubo[1]);
  return Hijo{pid, tubo[0]};
}

// Reads the child's output to its end and reaps it; the exit status.
int Termina(const Hijo& h, QByteArray& salida) {
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(h.salida, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    salida.append(buf, n);
  }
  ::close(h.salida);
  int estado = 0;
  while (::waitpid(h.pid, &estado, 0) < 0 && errno == EINTR) {
  }
  return estado;
}

QByteArray Lee(const QString& ruta) {
  QFile f(ruta);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QMap<QString, QByteArray> Contenido(const QString& carpeta) {
  QMap<QString, QByteArray> r;
  for (const QString& n : QDir(carpeta).entryList(QDir::Files | QDir::Hidden | QDir::System))
    r.insert(n, Lee(carpeta + u'/' + n));
  return r;
}

// ---------------------------------------------------------------------------
// The log, and the registry file, on a file system that refuses the write.

enum class Falla { kLleno, kSoloLectura };

// The test runs twice: outside, it starts itself again under `unshare` (a
// user and mount namespace of its own, where mounting needs no privilege and
// leaves the host alone) and judges by the exit status; inside, it mounts a
// 64 KiB tmpfs as drive L:, breaks it and does the work.
class DiscoReal : public ::testing::Test {
 protected:
  static bool Dentro() { return std::getenv(kDentro) != nullptr; }

  void RelanzaDentro() {
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty()) GTEST_SKIP() << "no hay unshare para montar un sistema de archivos propio";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filtro = QStringLiteral("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name());
    const QString yo = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    const std::string marca = std::string(kDentro) + "=1";
    std::optional<Hijo> h = Lanza(unshare,
                                  {QStringLiteral("--user"), QStringLiteral("--map-root-user"),
                                   QStringLiteral("--mount"), QStringLiteral("--"), yo, filtro},
                                  marca.c_str());
    ASSERT_TRUE(h);
    QByteArray salida;
    const int estado = Termina(*h, salida);
    if (salida.contains(kSinMontaje) || (salida.startsWith("unshare:") && estado != 0))
      GTEST_SKIP() << "el entorno no deja montar: " << salida.left(300).toStdString();
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << salida.toStdString();
    EXPECT_TRUE(salida.contains("[  PASSED  ] 1 test")) << salida.toStdString();
  }

  // Inside: drive C: holds the scripts, drive L: is the small tmpfs.
  void Prepara() {
    ASSERT_TRUE(raiz_.isValid());
    logs_ = raiz_.path() + QStringLiteral("/logs");
    ASSERT_TRUE(QDir().mkpath(raiz_.path() + QStringLiteral("/discoC/ZEFI")));
    ASSERT_TRUE(QDir().mkpath(logs_));
    ASSERT_TRUE(QDir().mkpath(raiz_.path() + QStringLiteral("/unidades")));
    ASSERT_TRUE(
        QFile::link(raiz_.path() + QStringLiteral("/discoC"), raiz_.path() + QStringLiteral("/unidades/c:")));
    ASSERT_TRUE(QFile::link(logs_, raiz_.path() + QStringLiteral("/unidades/l:")));
    if (::mount("tmpfs", QFile::encodeName(logs_).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") !=
        0) {
      std::printf("%s %s\n", kSinMontaje, std::strerror(errno));
      GTEST_SKIP() << "mount tmpfs: " << std::strerror(errno);
    }
    montado_ = true;
    Ajustes ajustes;
    ajustes.carpetaUnidades = raiz_.path() + QStringLiteral("/unidades");
    ajustes.codigoPagina = "windows-1252";
    entorno_ = CreaEntornoAnfitrion(ajustes);

    // The drive works before it is broken: an entry goes through.
    Bitacora bitacora;
    EscribeLog(*entorno_, bitacora, kLogExito, QStringLiteral("L:\\"), QStringLiteral("control"));
    const QMap<QString, QByteArray> control = Contenido(logs_);
    ASSERT_EQ(control.size(), 1);
    ASSERT_TRUE(control.first().endsWith("|control\r\n")) << control.first().toStdString();
    ASSERT_TRUE(QFile::remove(logs_ + u'/' + control.firstKey()));
  }

  void TearDown() override {
    if (montado_) ::umount2(QFile::encodeName(logs_).constData(), MNT_DETACH);
  }

  // An error log of today that fills its last page, so an append needs a
  // new one.
  void PonLogPrevio() {
    QFile f(logs_ + QStringLiteral("/errLogFileBDAct2_9_6_1-") +
            QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(QByteArray(4094, 'p') + "\r\n"), 4096);
  }

  void Rompe(Falla falla) {
    const QByteArray carpeta = QFile::encodeName(logs_);
    if (falla == Falla::kSoloLectura) {
      ASSERT_EQ(::mount(nullptr, carpeta.constData(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                        nullptr),
                0)
          << std::strerror(errno);
      const int fd = ::open((carpeta + "/prueba").constData(), O_WRONLY | O_CREAT, 0666);
      ASSERT_LT(fd, 0);
      ASSERT_EQ(errno, EROFS);
      return;
    }
    const int fd = ::open((carpeta + "/relleno").constData(), O_WRONLY | O_CREAT, 0666);
    ASSERT_GE(fd, 0);
    const QByteArray bloque(4096, 'r');
    int codigo = 0;
    for (int i = 0; i < 1000 && codigo == 0; ++i)
      if (::write(fd, bloque.constData(), bloque.size()) < 0) codigo = errno;
    ::close(fd);
    ASSERT_EQ(codigo, ENOSPC);
  }

  // A failing batch while the log cannot be written: the runner still marks
  // the error and returns, nobody is told, and the next run goes on.
  void EjecutaConLogRoto(Falla falla) {
    ASSERT_NO_FATAL_FAILURE(Prepara());
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(PonLogPrevio());
    ASSERT_NO_FATAL_FAILURE(Rompe(falla));
    const QMap<QString, QByteArray> antes = Contenido(logs_);

    auto escena = std::make_shared<pruebas::Escena>();
    escena->registro.insert(QStringLiteral("DatosServerDos"), QStringLiteral("SRV|sa|cifrado(x)|Vudodiziz"));
    escena->registro.insert(QStringLiteral("DatosServerUno"), QStringLiteral("SRV|sa|cifrado(x)|ZEFICT"));
    escena->basesDatos = {QStringLiteral("Vudodiziz"), QStringLiteral("ZEFICT")};
    escena->fallosLote.emplace_back(QStringLiteral("zefi_falla"),
                                    Fallo{208, QStringLiteral("Invalid object name")});
    Catalogo catalogo = pruebas::CatalogoFalso(escena);
    pruebas::PantallaFalsa pantalla;
    Bitacora bitacora;
    Contexto c(*entorno_, bitacora, catalogo, pantalla);
    c.servidor = std::make_unique<pruebas::ServidorFalso>(escena);
    c.lector = std::make_unique<pruebas::LectorFalso>(escena);
    c.CarpetaLog = QStringLiteral("L:\\");
    QFile script(raiz_.path() + QStringLiteral("/discoC/ZEFI/") + kScriptDos);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("SELECT 1\r\nGO\r\nSELECT zefi_falla\r\nGO\r\nSELECT 3\r\n");
    script.close();
    QFile uno(raiz_.path() + QStringLiteral("/discoC/ZEFI/") + kScriptUno);
    ASSERT_TRUE(uno.open(QIODevice::WriteOnly));
    uno.write("SELECT 'uno'\r\n");
    uno.close();

    EscribeLog(*entorno_, bitacora, kLogExito, c.CarpetaLog, QStringLiteral("inicio"));
    EjecutaScript(c, QStringLiteral("C:\\ZEFI\\") + kScriptDos, 2);
    EXPECT_TRUE(c.HayError);
    EjecutaScript(c, QStringLiteral("C:\\ZEFI\\") + kScriptUno, 1);

    EXPECT_EQ(escena->Ejecutados(), QStringList({QStringLiteral("Vudodiziz|SELECT 1\r\n"),
                                                 QStringLiteral("Vudodiziz|SELECT zefi_falla\r\n"),
                                                 QStringLiteral("ZEFICT|SELECT 'uno'\r\n")}));
    EXPECT_TRUE(pantalla.mensajes.empty());
    // Files that were there keep every byte; a new one may exist (the open
    // succeeded before the write failed) but holds nothing.
    const QMap<QString, QByteArray> despues = Contenido(logs_);
    for (auto it = despues.begin(); it != despues.end(); ++it) {
      if (antes.contains(it.key()))
        EXPECT_EQ(it.value(), antes.value(it.key())) << it.key().toStdString();
      else
        EXPECT_TRUE(falla == Falla::kLleno && it.value().isEmpty()) << it.key().toStdString();
    }
  }

  // The date stamp while the registry file's file system refuses the new
  // file: the old file keeps every byte, nothing is left beside it, and the
  // error log (on C:) names the host's failure by its number.
  void SellaConRegistroRoto(Falla falla) {
    ASSERT_NO_FATAL_FAILURE(Prepara());
    if (IsSkipped()) return;
    const QString reg = logs_ + QStringLiteral("/zefi.reg");
    {
      QString seccion = QStringLiteral("ZEFI"), nombre = QStringLiteral("PathEjecutables");
      QString valor = QStringLiteral("C:\\ZEFI\\Ejecutables\\");
      ASSERT_TRUE(CreaEscritorRegistroReg(reg)->WriteRegistry(seccion, nombre, valor).ok());
    }
    ASSERT_NO_FATAL_FAILURE(Rompe(falla));
    const QMap<QString, QByteArray> antes = Contenido(logs_);
    ASSERT_FALSE(antes.value(QStringLiteral("zefi.reg")).isEmpty());

    auto escena = std::make_shared<pruebas::Escena>();
    Catalogo catalogo = pruebas::CatalogoFalso(escena);
    catalogo.Registra(clases::kEscritorRegistro, [reg] { return CreaEscritorRegistroReg(reg); });
    pruebas::PantallaFalsa pantalla;
    Bitacora bitacora;
    Contexto c(*entorno_, bitacora, catalogo, pantalla);
    c.CarpetaLog = QStringLiteral("C:\\ZEFI\\");
    EncriptaFecha(c);

    EXPECT_TRUE(c.HayError);
    EXPECT_EQ(Contenido(logs_), antes);
    const QMap<QString, QByteArray> logs = Contenido(raiz_.path() + QStringLiteral("/discoC/ZEFI"));
    ASSERT_EQ(logs.size(), 1) << QStringList(logs.keys()).join(u' ').toStdString();
    const QString esperado =
        QStringLiteral("|Error en escribeValorEnRegistry. Descripci\u00f3n del error: ") +
        errores::Crea(falla == Falla::kLleno ? errores::kDiscoLleno : errores::kPermisoDenegado, reg)
            .descripcion +
        QStringLiteral("\r\n");
    EXPECT_TRUE(logs.first().endsWith(esperado.toLatin1())) << logs.first().toStdString();
  }

  QTemporaryDir raiz_;
  QString logs_;
  bool montado_ = false;
  std::unique_ptr<Entorno> entorno_;
};

TEST_F(DiscoReal, LogLleno) {
  if (!Dentro()) return RelanzaDentro();
  EjecutaConLogRoto(Falla::kLleno);
}

TEST_F(DiscoReal, LogSoloLectura) {
  if (!Dentro()) return RelanzaDentro();
  EjecutaConLogRoto(Falla::kSoloLectura);
}

TEST_F(DiscoReal, RegistroLleno) {
  if (!Dentro()) return RelanzaDentro();
  SellaConRegistroRoto(Falla::kLleno);
}

TEST_F(DiscoReal, RegistroSoloLectura) {
  if (!Dentro()) return RelanzaDentro();
  SellaConRegistroRoto(Falla::kSoloLectura);
}

// The same on any host: the in-memory host refuses every append.
TEST(LogConFalloInyectado, ElLlamadorSigueYNadieSeEntera) {
  for (const int32_t numero : {errores::kDiscoLleno, errores::kPermisoDenegado}) {
    SCOPED_TRACE(numero);
    pruebas::Mundo m;
    m.ListoParaScripts()
        .ConScripts(QStringLiteral("SELECT zefi_falla\r\nGO\r\nSELECT 2\r\n"),
                    QStringLiteral("SELECT 'uno'\r\n"))
        .FallaLote(QStringLiteral("zefi_falla"), Fallo{208, QStringLiteral("Invalid object name")});
    m.entorno.FallaEn(QStringLiteral("AgregaArchivo"), errores::Crea(numero));

    EjecutaScript(m.c, pruebas::Mundo::kRutaScriptDos, 2);
    EXPECT_TRUE(m.c.HayError);
    EjecutaScript(m.c, pruebas::Mundo::kRutaScriptUno, 1);

    EXPECT_EQ(m.escena->Ejecutados(), QStringList({QStringLiteral("Vudodiziz|SELECT zefi_falla\r\n"),
                                                   QStringLiteral("ZEFICT|SELECT 'uno'\r\n")}));
    // The entry was attempted, once, and refused.
    EXPECT_EQ(m.entorno.Llamadas()
                  .filter(QStringLiteral("AgregaArchivo ") + pruebas::Mundo::kCarpetaLog +
                          QStringLiteral("errLogFileBDAct2_9_6_1-"))
                  .size(),
              1)
        << m.entorno.Llamadas().join(u'\n').toStdString();
    EXPECT_EQ(m.entorno.Archivos().filter(pruebas::Mundo::kCarpetaLog), QStringList());
    EXPECT_TRUE(m.pantalla.mensajes.empty());
  }
}

// ---------------------------------------------------------------------------
// The registry file under a writer killed with SIGKILL at varied moments.

TEST(RegistroMatado, QuedaElArchivoViejoOElNuevoNuncaUnaMezcla) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString archivo = dir.path() + QStringLiteral("/zefi.reg");
  {
    QString seccion = pruebas::kSeccionBucle, nombre = pruebas::kNombreBucle;
    QString valor = pruebas::ValorGrande(0);
    ASSERT_TRUE(CreaEscritorRegistroReg(archivo)->WriteRegistry(seccion, nombre, valor).ok());
  }
  auto lector = CreaLectorRegistroReg(archivo);
  int viejos = 0;  // kills that found the last reported round in place
  QStringList sobrantes;
  for (int i = 0; i < 30; ++i) {
    SCOPED_TRACE(i);
    const int desde = 1 + i * 100000;
    std::optional<Hijo> h =
        Lanza(QStringLiteral(ZEFI_ESCRITOR_BUCLE), {archivo, QString::number(desde)}, nullptr);
    ASSERT_TRUE(h);
    // Once the first round is stored, the kill lands anywhere in the rounds
    // that follow (one takes some tens of milliseconds).
    QByteArray salida;
    char c;
    while (!salida.contains('\n') && ::read(h->salida, &c, 1) == 1) salida.append(c);
    QThread::usleep(static_cast<unsigned long>((i * 7919) % 80000));
    ASSERT_EQ(::kill(h->pid, SIGKILL), 0);
    const int estado = Termina(*h, salida);
    ASSERT_TRUE(WIFSIGNALED(estado)) << "the writer stopped by itself: " << salida.toStdString();
    const QList<QByteArray> guardadas = salida.trimmed().split('\n');
    ASSERT_FALSE(salida.trimmed().isEmpty());
    const int ultima = guardadas.last().toInt();

    QString clave = QStringLiteral("Software\\ZEFI"), nombre = pruebas::kNombreBucle;
    Resultado<QString> leido = lector->GetRegValue(QStringLiteral("&H80000002"), clave, nombre);
    ASSERT_TRUE(leido.ok()) << leido.fallo().descripcion.toStdString();
    const int ronda = pruebas::RondaDe(leido.valor());
    ASSERT_GE(ronda, 0) << "mixed or cut value of " << leido.valor().size() << " characters";
    // The last round reported stored, or the one being written when killed.
    EXPECT_TRUE(ronda == ultima || ronda == ultima + 1) << ronda << " after " << ultima;
    if (ronda == ultima) ++viejos;

    QStringList otros = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    otros.removeOne(QStringLiteral("zefi.reg"));
    EXPECT_LE(otros.size(), 1) << otros.join(u' ').toStdString();
    sobrantes = otros;
  }
  RecordProperty("viejos", viejos);
  RecordProperty("sobrantes", sobrantes.join(u' ').toStdString());
}

}  // namespace
}  // namespace zefi
