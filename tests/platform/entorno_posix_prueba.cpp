// The POSIX host against a temporary drive folder.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include "platform/codigo_pagina.h"
#include "platform/entorno_anfitrion.h"
#include "platform/errores.h"
#include "fakes/banderas.h"
#include "fakes/variable_temporal.h"

namespace zefi {
namespace {

using pruebas::VariableTemporal;

QByteArray Lee(const QString& ruta) {
  QFile f(ruta);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no existe>");
}

void Pon(const QString& ruta, const QByteArray& bytes) {
  QFile f(ruta);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << ruta.toStdString();
  f.write(bytes);
}

// Polls for a condition; a bounded wait, not a timing check.
template <class F>
bool Espera(F condicion) {
  QDeadlineTimer limite(20000);
  while (!condicion()) {
    if (limite.hasExpired()) return false;
    QThread::msleep(20);
  }
  return true;
}

class EntornoPosixTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(raiz_.isValid());
    c_ = raiz_.path() + "/discoC";
    QDir().mkpath(c_ + "/ZEFI/Logs");
    QDir().mkpath(raiz_.path() + "/unidades");
    ASSERT_TRUE(QFile::link(c_, raiz_.path() + "/unidades/c:"));
    ajustes_.carpetaUnidades = raiz_.path() + "/unidades";
    ajustes_.interprete = {QStringLiteral("/bin/sh")};
    ajustes_.codigoPagina = "windows-1252";
    entorno_ = CreaEntornoAnfitrion(ajustes_);
  }

  QTemporaryDir raiz_;
  QString c_;  // host folder of drive C:
  Ajustes ajustes_;
  std::unique_ptr<Entorno> entorno_;
};

TEST_F(EntornoPosixTest, ExisteArchivoSoloParaArchivosNormalesVisibles) {
  Pon(c_ + "/ZEFI/Script.sql", "x");
  Pon(c_ + "/ZEFI/.oculto", "x");
  struct {
    const char* ruta;
    bool existe;
  } casos[] = {
      {"C:\\ZEFI\\Script.sql", true},
      {"c:\\zefi\\SCRIPT.SQL", true},
      {"\\ZEFI\\script.sql", true},
      {"C:\\ZEFI\\Logs", false},
      {"C:\\ZEFI\\", false},
      {"C:\\ZEFI\\.oculto", false},
      {"C:\\ZEFI\\otro.sql", false},
      {"Q:\\ZEFI\\Script.sql", false},
      {"\\\\servidor\\ZEFI\\Script.sql", false},
      {"C:\\ZEFI\\Scr*pt.sql", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.ruta);
    EXPECT_EQ(entorno_->ExisteArchivo(QString::fromUtf8(c.ruta)), c.existe);
  }
}

TEST_F(EntornoPosixTest, CreaReemplazaYAgregaEnElCodigoDePagina) {
  Pon(c_ + "/ZEFI/Logs/log.txt", "contenido anterior que es largo\r\n");

  ASSERT_TRUE(entorno_
                  ->CreaArchivo(QStringLiteral("C:\\ZEFI\\LOGS\\LOG.TXT"),
                                QStringLiteral("Descripci\u00f3n \u20ac \u03a9\r\n"))
                  .ok());
  ASSERT_TRUE(
      entorno_->AgregaArchivo(QStringLiteral("c:\\zefi\\logs\\log.txt"), QStringLiteral("dos\r\n")).ok());
  EXPECT_EQ(Lee(c_ + "/ZEFI/Logs/log.txt"), QByteArray("Descripci\xF3n \x80 ?\r\ndos\r\n"));
  EXPECT_EQ(QDir(c_ + "/ZEFI/Logs").entryList(QDir::Files), QStringList{"log.txt"});

  auto longitud = entorno_->LongitudArchivo(QStringLiteral("C:\\ZEFI\\Logs\\LOG.txt"));
  ASSERT_TRUE(longitud.ok());
  EXPECT_EQ(longitud.valor(), 22);

  // Appending to a missing file creates it under the name given.
  ASSERT_TRUE(
      entorno_->AgregaArchivo(QStringLiteral("C:\\ZEFI\\Logs\\errLog-20131008.txt"), QStringLiteral("e"))
          .ok());
  EXPECT_EQ(Lee(c_ + "/ZEFI/Logs/errLog-20131008.txt"), QByteArray("e"));
}

TEST_F(EntornoPosixTest, EscribirNoCreaLaCarpetaYFallaConSuNumero) {
  struct {
    const char* ruta;
    int32_t numero;
  } casos[] = {
      {"C:\\ZEFI\\NoHay\\log.txt", errores::kRutaNoEncontrada},
      {"Q:\\ZEFI\\log.txt", errores::kDispositivoNoDisponible},
      {"\\\\servidor\\recurso\\log.txt", errores::kNombreArchivoIncorrecto},
      {"C:\\ZEFI\\Logs", errores::kAccesoRuta},  // a folder
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.ruta);
    const QString ruta = QString::fromUtf8(c.ruta);
    Estado creado = entorno_->CreaArchivo(ruta, QStringLiteral("x"));
    ASSERT_FALSE(creado.ok());
    EXPECT_EQ(creado.fallo().numero, c.numero);
    Estado agregado = entorno_->AgregaArchivo(ruta, QStringLiteral("x")).estado();
    ASSERT_FALSE(agregado.ok());
    EXPECT_EQ(agregado.fallo().numero, c.numero);
    EXPECT_EQ(agregado.fallo().descripcion, errores::Descripcion(c.numero) + QStringLiteral(": ") + ruta);
  }
  EXPECT_FALSE(QDir(c_ + "/ZEFI/NoHay").exists());
}

// The tool may run as root, which the kernel lets write anything: the mode
// bits decide.
TEST_F(EntornoPosixTest, UnArchivoDeSoloLecturaNoSeBorraNiSeReescribe) {
  const QString host = c_ + "/ZEFI/RegDLL.bat";
  Pon(host, "original");
  ASSERT_EQ(::chmod(QFile::encodeName(host).constData(), 0444), 0);
  const QString ruta = QStringLiteral("C:\\ZEFI\\regdll.bat");
  for (Estado e : {entorno_->BorraArchivo(ruta), entorno_->CreaArchivo(ruta, QStringLiteral("x")),
                   entorno_->AgregaArchivo(ruta, QStringLiteral("x")).estado()}) {
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.fallo().numero, errores::kPermisoDenegado);
  }
  EXPECT_EQ(Lee(host), QByteArray("original"));

  ASSERT_EQ(::chmod(QFile::encodeName(host).constData(), 0200), 0);
  EXPECT_TRUE(entorno_->BorraArchivo(ruta).ok());
  EXPECT_FALSE(QFile::exists(host));

  Estado otraVez = entorno_->BorraArchivo(ruta);
  ASSERT_FALSE(otraVez.ok());
  EXPECT_EQ(otraVez.fallo().numero, errores::kArchivoNoEncontrado);
  Estado sinCarpeta = entorno_->BorraArchivo(QStringLiteral("C:\\NoHay\\a.bat"));
  ASSERT_FALSE(sinCarpeta.ok());
  EXPECT_EQ(sinCarpeta.fallo().numero, errores::kRutaNoEncontrada);
}

TEST_F(EntornoPosixTest, LeeLineasDeUnArchivo) {
  // CR LF split across the reader's 64 KiB blocks: no empty line between.
  QByteArray grande(64 * 1024 - 1, 'x');
  grande += "\r\nGO\r\nfin";
  Pon(c_ + "/ZEFI/Grande.sql", grande);
  auto lector = entorno_->AbreLectura(QStringLiteral("C:\\zefi\\grande.SQL"));
  ASSERT_TRUE(lector.ok());
  QStringList lineas;
  while (!lector.valor()->Fin()) {
    auto l = lector.valor()->LeeLinea();
    ASSERT_TRUE(l.ok());
    lineas << l.valor();
  }
  EXPECT_EQ(lineas, (QStringList{QString(64 * 1024 - 1, u'x'), "GO", "fin"}));

  Pon(c_ + "/ZEFI/Vacio.sql", "");
  auto vacio = entorno_->AbreLectura(QStringLiteral("C:\\ZEFI\\Vacio.sql"));
  ASSERT_TRUE(vacio.ok());
  EXPECT_TRUE(vacio.valor()->Fin());
  EXPECT_EQ(vacio.valor()->LeeLinea().fallo().numero, errores::kEntradaPasaDelFinal);

  for (const char* ruta : {"C:\\ZEFI\\Falta.sql", "C:\\NoHay\\Falta.sql", "C:\\ZEFI\\Logs"}) {
    SCOPED_TRACE(ruta);
    auto fallo = entorno_->AbreLectura(QString::fromUtf8(ruta));
    ASSERT_FALSE(fallo.ok());
    EXPECT_NE(fallo.fallo().numero, 0);
  }
  EXPECT_EQ(entorno_->AbreLectura(QStringLiteral("C:\\ZEFI\\Falta.sql")).fallo().numero,
            errores::kArchivoNoEncontrado);
  EXPECT_EQ(entorno_->AbreLectura(QStringLiteral("C:\\NoHay\\Falta.sql")).fallo().numero,
            errores::kRutaNoEncontrada);
  EXPECT_EQ(entorno_->LongitudArchivo(QStringLiteral("C:\\ZEFI\\Falta.sql")).fallo().numero,
            errores::kArchivoNoEncontrado);
}

TEST_F(EntornoPosixTest, RutaAnfitrionParaUnaPersona) {
  const QString real = QDir(c_).canonicalPath();
  Pon(c_ + "/ZEFI/Logs/log.txt", "x");
  // An existing file: the drive link resolved, the letter case found on disk.
  EXPECT_EQ(entorno_->RutaAnfitrion(QStringLiteral("c:\\zefi\\logs\\LOG.TXT")), real + "/ZEFI/Logs/log.txt");
  // A missing one: absolute, through the drive folder.
  EXPECT_EQ(entorno_->RutaAnfitrion(QStringLiteral("C:\\ZEFI\\nuevo.txt")),
            raiz_.path() + "/unidades/c:/ZEFI/nuevo.txt");
  // A relative path is in the current folder.
  EXPECT_EQ(entorno_->RutaAnfitrion(QStringLiteral("errLog.txt")),
            QDir::current().absoluteFilePath("errLog.txt"));
  // What cannot be mapped is given back as it is.
  for (const QString& ruta :
       {QStringLiteral("Q:\\sin\\unidad.txt"), QStringLiteral("\\\\servidor\\recurso\\a.txt")})
    EXPECT_EQ(entorno_->RutaAnfitrion(ruta), ruta);
}

TEST_F(EntornoPosixTest, NombreEquipoYSeparador) {
  auto nombre = entorno_->NombreEquipo();
  ASSERT_TRUE(nombre.ok());
  EXPECT_FALSE(nombre.valor().isEmpty());
  EXPECT_FALSE(nombre.valor().contains(u'.'));
  char host[256] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  EXPECT_TRUE(QString::fromLocal8Bit(host).startsWith(nombre.valor()));
  EXPECT_EQ(entorno_->SeparadorFecha(), u'/');  // the tests run in the C locale
  EXPECT_LE(qAbs(entorno_->Ahora().secsTo(QDateTime::currentDateTime())), 5);
}

TEST(TipoInterprete, ElPrimerProgramaNombrado) {
  const std::optional<TipoInterprete> kCmd = TipoInterprete::kCmd, kShell = TipoInterprete::kShellPosix,
                                      kNada = std::nullopt;
  struct {
    QStringList interprete;
    std::optional<TipoInterprete> tipo;
  } casos[] = {
      {{"wine", "cmd", "/c"}, kCmd},
      {{"/usr/bin/wine64", "C:\\Windows\\System32\\CMD.EXE", "/c"}, kCmd},
      {{"wine-stable", "cmd.exe", "/c"}, kCmd},
      {{"/opt/cmd", "/c"}, kCmd},
      {{"/bin/sh"}, kShell},
      {{"bash", "-e"}, kShell},
      {{"/bin/sh", "cmd"}, kShell},
      // Words before it, whatever they are, run the program named.
      {{"env", "WINEPREFIX=/srv/wine", "wine", "cmd", "/c"}, kCmd},
      {{"/usr/bin/env", "-i", "-u", "X", "--", "sh"}, kShell},
      {{"nice", "-n", "10", "wine", "cmd", "/c"}, kCmd},
      {{"nice", "-5", "nohup", "dash"}, kShell},
      {{"nohup", "wine64", "cmd"}, kCmd},
      {{"sudo", "-u", "zefi", "-H", "LANG=es_ES.UTF-8", "wine", "cmd", "/c"}, kCmd},
      {{"sudo", "--user=zefi", "sh"}, kShell},
      {{"doas", "-u", "zefi", "wine", "cmd", "/c"}, kCmd},
      {{"env", "nice", "sudo", "-uzefi", "bash", "-s"}, kShell},
      {{"env", "_A1=b", "sh"}, kShell},
      {{"wine64-staging", "cmd"}, kCmd},
      {{"runuser", "-u", "zefi", "--", "timeout", "50", "wine", "cmd", "/c"}, kCmd},
      // A variable's value names no program, even when it is a shell's path.
      {{"sudo", "SHELL=/bin/sh", "wine", "cmd", "/c"}, kCmd},
      {{"env", "CMD=cmd", "bash"}, kShell},
      // A word of a command line held together is not a program's name.
      {{"env", "-S", "wine cmd /c"}, kNada},
      // Nothing named: refused, never taken for a shell.
      {{"wine", "notepad"}, kNada},
      {{"winecmd", "/c"}, kNada},
      {{"python3", "-c"}, kNada},
      {{"sudo", "-s"}, kNada},
      {{"/bin/shx"}, kNada},
      {{"SHELL=/bin/sh"}, kNada},
      {{"env"}, kNada},
      {{}, kNada},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.interprete.join(u' ').toStdString());
    EXPECT_EQ(ClasificaInterprete(c.interprete), c.tipo);
    Ajustes ajustes;
    ajustes.interprete = c.interprete;
    ajustes.codigoPagina = "windows-1252";
    EXPECT_EQ(ajustes.Valida().ok(), c.tipo.has_value());
    if (c.tipo) {
      EXPECT_EQ(CreaEntornoAnfitrion(ajustes)->Interprete(), *c.tipo);
    }
  }
  ::unsetenv("ZEFI_INTERPRETE");
  EXPECT_EQ(Ajustes::DelEntorno().interprete, (QStringList{"wine", "cmd", "/c"}));
}

// The settings that would let a text check miss what the bytes say are
// refused at start-up, each with its name and value.
TEST(Ajustes, CodigosDePaginaAdmitidos) {
  struct {
    const char* nombre;
    bool admitido;
  } casos[] = {
      {"windows-1252", true}, {"ISO-8859-15", true}, {"IBM850", true},     {"IBM437", true},
      {"UTF-8", true},        {"utf8", true},        {"windows-1251", true}, {"IBM037", false},
      {"Shift_JIS", false},   {"GBK", false},        {"GB18030", false},   {"Big5", false},
      {"UTF-16", false},      {"UTF-16LE", false},   {"UTF-7", false},     {"ISO-2022-JP", false},
      {"x-no-existe", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    EXPECT_EQ(CodigoPagina::AsciiSeguro(c.nombre), c.admitido);
    Ajustes ajustes;
    ajustes.interprete = {QStringLiteral("/bin/sh")};
    ajustes.codigoPagina = c.nombre;
    Estado e = ajustes.Valida();
    EXPECT_EQ(e.ok(), c.admitido);
    if (!e) {
      EXPECT_EQ(e.fallo().numero, errores::kArgumentoNoValido);
      EXPECT_TRUE(e.fallo().descripcion.contains(QStringLiteral("ZEFI_CODIGO_PAGINA=\"") + c.nombre + '"'));
    }
    ajustes.codigoPagina = "windows-1252";
    ajustes.codigoPaginaCmd = c.nombre;
    EXPECT_EQ(ajustes.Valida().ok(), c.admitido);
  }
}

// Wine's OEM code page, as Wine takes it from the locale: only a locale that
// is installed counts, else Wine (and this) fall back to C.
TEST(Ajustes, CodigoDePaginaDeCmdSegunElLocale) {
  const VariableTemporal todo("LC_ALL", "");
  const VariableTemporal tipo("LC_CTYPE", "");
  {
    const VariableTemporal lang("LANG", "C.UTF-8");
    EXPECT_EQ(anfitrion::CodigoPaginaCmdPorDefecto(), QByteArray("IBM437"));
  }
  {
    const VariableTemporal lang("LANG", "xx_NO.UTF-8");  // not installed: C
    EXPECT_EQ(anfitrion::CodigoPaginaCmdPorDefecto(), QByteArray("IBM437"));
  }
  QTemporaryDir locales;
  for (const char* l : {"es_ES", "en_GB", "ja_JP"}) {
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"), {QStringLiteral("-i"), QString::fromLatin1(l), QStringLiteral("-f"),
                                                  QStringLiteral("UTF-8"),
                                                  locales.path() + u'/' + QString::fromLatin1(l) + ".UTF-8"});
    if (!localedef.waitForFinished(120000) || !QFile::exists(locales.path() + u'/' + l + ".UTF-8"))
      GTEST_SKIP() << "localedef cannot make the locales here";
  }
  const VariableTemporal locpath("LOCPATH", QFile::encodeName(locales.path()));
  struct {
    const char* lang;
    QByteArray pagina;
  } casos[] = {{"es_ES.UTF-8", "IBM850"}, {"en_GB.UTF-8", "IBM850"}, {"ja_JP.UTF-8", {}}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.lang);
    const VariableTemporal lang("LANG", c.lang);
    EXPECT_EQ(anfitrion::CodigoPaginaCmdPorDefecto(), c.pagina);
  }
  const VariableTemporal lang("LANG", "es_ES.UTF-8");
  const VariableTemporal dado("ZEFI_CODIGO_PAGINA_CMD", "IBM852");
  EXPECT_EQ(Ajustes::DelEntorno().codigoPaginaCmd, QByteArray("IBM852"));
}

// A command interpreter that records its arguments, its output's target and
// the script it was given, then waits for a go-ahead file before it ends.
class IniciaLoteTest : public EntornoPosixTest {
 protected:
  void SetUp() override {
    EntornoPosixTest::SetUp();
    registro_ = raiz_.path() + "/registro.txt";
    sigue_ = raiz_.path() + "/sigue";
    const QString grabador = raiz_.path() + "/grabador.sh";
    Pon(grabador,
        "r=\"$1\"; s=\"$2\"; salida=$(readlink /proc/$$/fd/1); echo $$ > \"$r.pid\"\n"
        "{ echo \"$3\"; echo \"$salida\"; cat \"$3\"; } > \"$r.tmp\"\n"
        "mv \"$r.tmp\" \"$r\"\n"
        "echo ruido\n"
        "i=0; while [ ! -e \"$s\" ] && [ $i -lt 1000 ]; do sleep 0.02; i=$((i+1)); done\n"
        "echo fin >> \"$r\"\n");
    ajustes_.interprete = {QStringLiteral("/bin/sh"), grabador, registro_, sigue_};
    entorno_ = CreaEntornoAnfitrion(ajustes_);
    lote_ = c_ + "/RegDLL.bat";
  }

  void Sigue() { Pon(sigue_, ""); }
  bool Termino() { return Lee(registro_).endsWith("fin\n"); }
  // The interpreter's process is gone, reaped: nothing of it left to wait for.
  bool Recogido() {
    const pid_t proceso = Lee(registro_ + ".pid").trimmed().toInt();
    errno = 0;
    return proceso > 0 && ::kill(proceso, 0) != 0 && errno == ESRCH;
  }
  // Nothing but the drive's own folder and what the test put there.
  QStringList Sobrantes() { return QDir(c_).entryList(QDir::Files | QDir::Hidden | QDir::System); }

  static constexpr char kLote[] = "regsvr32 -s \"C:\\ZEFI\\Componentes\\DKEVA.dll\"\r\n";
  QString registro_, sigue_, lote_;
};

// A shell gets the script's lines without their CR, on its standard input;
// the file itself keeps them.
TEST_F(IniciaLoteTest, BorraElScriptCuandoTerminaElInterprete) {
  ASSERT_TRUE(entorno_->IniciaLote(QStringLiteral("C:\\regdll.BAT"), kLote).ok());
  ASSERT_TRUE(Espera([&] { return QFile::exists(registro_); }));
  EXPECT_EQ(Lee(registro_),
            QByteArray("/dev/stdin\n/dev/null\nregsvr32 -s \"C:\\ZEFI\\Componentes\\DKEVA.dll\"\n"));
  // still running: the script stays, as it was written, and nothing else
  EXPECT_EQ(Lee(c_ + "/regdll.BAT"), QByteArray(kLote));
  EXPECT_EQ(Sobrantes(), QStringList{"regdll.BAT"});
  Sigue();
  // The wait returns once the interpreter has ended, and the script is gone.
  entorno_->EsperaLotes(Entorno::kEsperaLotes);
  EXPECT_TRUE(Termino());
  EXPECT_FALSE(QFile::exists(c_ + "/regdll.BAT"));
  EXPECT_EQ(Sobrantes(), QStringList{});
  // Nothing left for this process to reap.
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// A host that goes away with a batch running waits for it first, and then
// deletes the script.
TEST_F(IniciaLoteTest, QuienLoInicioNoTerminaAntesQueElInterprete) {
  const pid_t hijo = ::fork();
  ASSERT_GE(hijo, 0);
  if (hijo == 0) {
    const bool ok = entorno_->IniciaLote(QStringLiteral("C:\\RegDLL.bat"), kLote).ok();
    entorno_.reset();
    ::_exit(ok ? 0 : 1);
  }
  ASSERT_TRUE(Espera([&] { return QFile::exists(registro_); }));
  QThread::msleep(300);
  EXPECT_EQ(::waitpid(hijo, nullptr, WNOHANG), 0) << "ended before its interpreter";
  EXPECT_TRUE(QFile::exists(lote_));
  Sigue();
  int estado = 0;
  ASSERT_EQ(::waitpid(hijo, &estado, 0), hijo);
  ASSERT_TRUE(WIFEXITED(estado));
  EXPECT_EQ(WEXITSTATUS(estado), 0);
  EXPECT_TRUE(Termino());
  EXPECT_FALSE(QFile::exists(lote_));
}

// An interpreter that has not ended by the bound is ended, so that the next
// run's batch never runs beside it; its script goes too. A zero bound (a
// stop) ends it at once.
TEST_F(IniciaLoteTest, ElQueNoTerminaATiempoSeTermina) {
  for (const auto limite : {std::chrono::milliseconds(400), std::chrono::milliseconds(0)}) {
    SCOPED_TRACE(limite.count());
    QFile::remove(registro_);
    ASSERT_TRUE(entorno_->IniciaLote(QStringLiteral("C:\\RegDLL.bat"), kLote).ok());
    ASSERT_TRUE(Espera([&] { return QFile::exists(registro_); }));
    entorno_->EsperaLotes(limite);
    EXPECT_TRUE(Recogido());
    EXPECT_FALSE(Termino());
    EXPECT_FALSE(QFile::exists(lote_));
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
  }
  // Asked again with nothing pending: nothing happens.
  entorno_->EsperaLotes(std::chrono::milliseconds(0));
}

// The interpreter is this process's child in its process group and session,
// so that a stop sent to the group reaches it; it starts with no signal
// blocked or ignored and with none of this process's other descriptors.
TEST_F(EntornoPosixTest, ElInterpreteEsDelGrupoYEmpiezaLimpio) {
  const QString registro = raiz_.path() + "/registro.txt";
  const QString sonda = raiz_.path() + "/sonda.sh";
  Pon(sonda,
      // Builtins only until it has looked: the shell blocks signals around a fork.
      "while read -r k v; do case $k in SigBlk:|SigIgn:) l=\"$l$k $v\n\";; esac; done < /proc/$$/status\n"
      "read -r p c e pp grupo sesion resto < /proc/$$/stat\n"
      "[ -e /proc/$$/fd/$2 ] && l=\"${l}heredado\n\"\n"
      "printf \"$l%s %s\\n\" \"$grupo\" \"$sesion\" > \"$1.tmp\"\n"
      "mv \"$1.tmp\" \"$1\"\n");
  const int abierto = ::open("/dev/null", O_RDONLY);  // without close-on-exec
  ASSERT_GT(abierto, STDERR_FILENO);
  ajustes_.interprete = {QStringLiteral("/bin/sh"), sonda, registro, QString::number(abierto)};
  entorno_ = CreaEntornoAnfitrion(ajustes_);
  sigset_t usr1, antes;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &usr1, &antes), 0);
  struct sigaction ignora = {}, previa = {};
  ignora.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGUSR2, &ignora, &previa), 0);
  const Estado e = entorno_->IniciaLote(QStringLiteral("C:\\RegDLL.bat"), "rem\r\n");
  ::sigaction(SIGUSR2, &previa, nullptr);
  ::pthread_sigmask(SIG_SETMASK, &antes, nullptr);
  ::close(abierto);
  ASSERT_TRUE(e.ok());
  entorno_->EsperaLotes(Entorno::kEsperaLotes);
  const QList<QByteArray> lineas = Lee(registro).split('\n');
  ASSERT_GE(lineas.size(), 3) << Lee(registro).toStdString();
  EXPECT_EQ(lineas[0], "SigBlk: 0000000000000000");
  // The C library's own signals (32 and up) are its business.
  ASSERT_TRUE(lineas[1].startsWith("SigIgn: "));
  EXPECT_EQ(lineas[1].mid(8).toULongLong(nullptr, 16) & 0x7fffffffULL, 0u) << lineas[1].toStdString();
  EXPECT_EQ(lineas[2], QByteArray::number(::getpgrp()) + ' ' + QByteArray::number(::getsid(0)));
  EXPECT_EQ(lineas.size(), 4) << "a descriptor was inherited";
}

// Two starts on one drive: the first one's watcher leaves the second one's
// batch alone, and each is deleted by its own.
TEST_F(IniciaLoteTest, UnLoteReemplazadoEsDeQuienLoEscribio) {
  ASSERT_TRUE(entorno_->IniciaLote(QStringLiteral("C:\\RegDLL.bat"), kLote).ok());
  ASSERT_TRUE(Espera([&] { return QFile::exists(registro_); }));
  // The second start, with an interpreter that waits for its own go-ahead.
  const QString sigue2 = raiz_.path() + "/sigue2";
  Ajustes otro = ajustes_;
  otro.interprete = {QStringLiteral("/bin/sh"), raiz_.path() + "/grabador.sh", registro_ + "2", sigue2};
  std::unique_ptr<Entorno> segundo = CreaEntornoAnfitrion(otro);
  ASSERT_TRUE(segundo->IniciaLote(QStringLiteral("C:\\RegDLL.bat"), "rem segundo\r\n").ok());
  ASSERT_TRUE(Espera([&] { return QFile::exists(registro_ + "2"); }));
  Sigue();
  entorno_->EsperaLotes(Entorno::kEsperaLotes);
  EXPECT_TRUE(Termino());
  EXPECT_EQ(Lee(lote_), QByteArray("rem segundo\r\n"));
  Pon(sigue2, "");
  segundo->EsperaLotes(Entorno::kEsperaLotes);
  EXPECT_FALSE(QFile::exists(lote_));
}

// A link planted at the batch's place is replaced, never written through;
// a read-only batch is kept, and then nothing runs.
TEST_F(IniciaLoteTest, NoEscribeAtravesDeUnEnlaceNiSobreUnLoteDeSoloLectura) {
  const QString ajeno = raiz_.path() + "/ajeno.txt";
  Pon(ajeno, "de otro");
  ASSERT_EQ(::chmod(QFile::encodeName(ajeno).constData(), 0600), 0);
  ASSERT_TRUE(QFile::link(ajeno, lote_));
  ASSERT_TRUE(entorno_->IniciaLote(QStringLiteral("C:\\RegDLL.bat"), kLote).ok());
  ASSERT_TRUE(Espera([&] { return QFile::exists(registro_); }));
  EXPECT_EQ(Lee(ajeno), QByteArray("de otro"));
  EXPECT_EQ(QFileInfo(lote_).isSymLink(), false);
  EXPECT_EQ(Lee(lote_), QByteArray(kLote));
  EXPECT_EQ(QFileInfo(lote_).permissions() & (QFile::WriteGroup | QFile::WriteOther), QFile::Permissions{});
  Sigue();
  entorno_->EsperaLotes(Entorno::kEsperaLotes);
  EXPECT_FALSE(QFile::exists(lote_));
  EXPECT_EQ(Lee(ajeno), QByteArray("de otro"));

  QFile::remove(registro_);
  Pon(lote_, "viejo");
  ASSERT_EQ(::chmod(QFile::encodeName(lote_).constData(), 0444), 0);
  Estado e = entorno_->IniciaLote(QStringLiteral("C:\\RegDLL.bat"), kLote);
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.fallo().numero, errores::kPermisoDenegado);
  QThread::msleep(300);
  EXPECT_FALSE(QFile::exists(registro_));
  EXPECT_EQ(Lee(lote_), QByteArray("viejo"));
  EXPECT_EQ(Sobrantes(), QStringList{"RegDLL.bat"});
}

TEST_F(IniciaLoteTest, FallosAlIniciarNoDejanNada) {
  Estado sinUnidad = entorno_->IniciaLote(QStringLiteral("Q:\\RegDLL.bat"), kLote);
  ASSERT_FALSE(sinUnidad.ok());
  EXPECT_EQ(sinUnidad.fallo().numero, errores::kDispositivoNoDisponible);
  Estado sinCarpeta = entorno_->IniciaLote(QStringLiteral("C:\\NoHay\\RegDLL.bat"), kLote);
  ASSERT_FALSE(sinCarpeta.ok());
  EXPECT_EQ(sinCarpeta.fallo().numero, errores::kRutaNoEncontrada);

  // An interpreter that cannot be found, or told: the failure names it and
  // no script is written. The default one is looked for on PATH, here a
  // folder without it.
  const VariableTemporal path("PATH", QFile::encodeName(raiz_.path() + "/unidades"));
  struct {
    QStringList interprete;
    int numero;
    QString descripcion;
  } casos[] = {
      {{raiz_.path() + "/no-hay/sh"}, errores::kArchivoNoEncontrado,
       QStringLiteral("No se ha encontrado el archivo: ") + raiz_.path() +
           QStringLiteral("/no-hay/sh, el int\u00e9rprete de comandos (ZEFI_INTERPRETE)")},
      {{"wine", "cmd", "/c"}, errores::kArchivoNoEncontrado,
       QStringLiteral("No se ha encontrado el archivo: wine, el int\u00e9rprete de comandos (ZEFI_INTERPRETE)")},
      {{"python3", "-c"}, errores::kNombreArchivoIncorrecto,
       QStringLiteral("Nombre o n\u00famero de archivo incorrecto: python3 -c, el int\u00e9rprete de comandos "
                      "(ZEFI_INTERPRETE), no se reconoce")},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.interprete.join(u' ').toStdString());
    ajustes_.interprete = c.interprete;
    Estado e = CreaEntornoAnfitrion(ajustes_)->IniciaLote(QStringLiteral("C:\\RegDLL.bat"), kLote);
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.fallo().numero, c.numero);
    EXPECT_EQ(e.fallo().descripcion, c.descripcion);
    // The check-only start is told the same.
    Estado prueba = CreaEntornoAnfitrion(ajustes_)->PruebaLote(QStringLiteral("C:\\RegDLL.bat"));
    ASSERT_FALSE(prueba.ok());
    EXPECT_EQ(prueba.fallo(), e.fallo());
  }
  EXPECT_EQ(entorno_->PruebaLote(QStringLiteral("Q:\\RegDLL.bat")).fallo(), sinUnidad.fallo());
  EXPECT_EQ(entorno_->PruebaLote(QStringLiteral("C:\\NoHay\\RegDLL.bat")).fallo(), sinCarpeta.fallo());
  QThread::msleep(200);
  EXPECT_EQ(Sobrantes(), QStringList{});
}

// The check-only start asks PruebaLote what IniciaLote would do at the
// batch's place. For each thing found there, its answer is what the start
// then does, and asking changes nothing in the folder.
TEST_F(IniciaLoteTest, PruebaLoteDiceLoQueHaraIniciaLote) {
  Sigue();  // the interpreter ends at once
  const bool root = ::geteuid() == 0;
  const QString ajeno = raiz_.path() + "/ajeno.txt";
  Pon(ajeno, "de otro");
  std::unique_ptr<pruebas::Bandera> bandera;
  auto conBandera = [&](const QString& ruta, int b) {
    bandera = std::make_unique<pruebas::Bandera>(ruta, b);
    return bandera->Puesta();
  };
  auto viejo = [&] {
    Pon(lote_, "viejo");
    return true;
  };
  struct Caso {
    const char* nombre;
    std::function<bool()> prepara;  // false: it cannot be made here
    bool empieza;
  };
  const std::vector<Caso> casos = {
      {"nada", [] { return true; }, true},
      {"un enlace a otro archivo", [&] { return QFile::link(ajeno, lote_); }, true},
      {"un lote viejo", viejo, true},
      {"una carpeta", [&] { return QDir().mkdir(lote_); }, false},
      {"un archivo de solo lectura", [&] { return viejo() && ::chmod(QFile::encodeName(lote_).constData(), 0444) == 0; },
       false},
      {"un archivo inmutable", [&] { return viejo() && conBandera(lote_, FS_IMMUTABLE_FL); }, false},
      {"un archivo de solo agregar", [&] { return viejo() && conBandera(lote_, FS_APPEND_FL); }, false},
      // Root writes in any folder but an immutable one.
      {"una carpeta que no admite archivos",
       [&] { return root ? conBandera(c_, FS_IMMUTABLE_FL) : ::chmod(QFile::encodeName(c_).constData(), 0555) == 0; },
       false},
      {"una carpeta de solo agregar", [&] { return conBandera(c_, FS_APPEND_FL); }, false},
  };
  auto todo = [&] { return QDir(c_).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot); };
  auto limpia = [&] {
    bandera.reset();
    ::chmod(QFile::encodeName(c_).constData(), 0755);
    ::chmod(QFile::encodeName(lote_).constData(), 0644);
    QDir(lote_).removeRecursively();
    QFile::remove(lote_);
    // The writer could not remove its new file from an append-only folder.
    for (const QString& f : QDir(c_).entryList({QStringLiteral("RegDLL.bat.tmp*")}, QDir::Files))
      QFile::remove(c_ + u'/' + f);
    QFile::remove(registro_);
  };
  QStringList sinHacer;
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    if (!caso.prepara()) {
      sinHacer << QString::fromLatin1(caso.nombre);
      limpia();
      continue;
    }
    const QStringList antes = todo();
    const Estado prueba = entorno_->PruebaLote(QStringLiteral("C:\\RegDLL.bat"));
    EXPECT_EQ(todo(), antes);
    const Estado inicio = entorno_->IniciaLote(QStringLiteral("C:\\RegDLL.bat"), kLote);
    EXPECT_EQ(inicio.ok(), caso.empieza);
    EXPECT_EQ(prueba.ok(), inicio.ok());
    if (!prueba.ok() && !inicio.ok()) {
      EXPECT_EQ(prueba.fallo().numero, inicio.fallo().numero) << prueba.fallo().descripcion.toStdString();
    }
    if (inicio.ok()) {
      entorno_->EsperaLotes(Entorno::kEsperaLotes);
      EXPECT_TRUE(Termino());
      EXPECT_FALSE(QFileInfo::exists(lote_));
    }
    limpia();
  }
  if (!sinHacer.isEmpty())
    std::cout << "[ NOTE     ] not made here (flags need root and a file system that keeps them): "
              << sinHacer.join(QStringLiteral(", ")).toStdString() << "\n";
}

// cmd resolves the script through Wine's drives: it gets the Windows-form
// path, whole, and nothing on its input. A stand-in named cmd records them.
TEST_F(EntornoPosixTest, CmdRecibeLaRutaDeWindows) {
  const QString registro = raiz_.path() + "/registro.txt";
  const QString cmd = raiz_.path() + "/cmd";
  const QByteArray r = QFile::encodeName(registro);
  Pon(cmd, "#!/bin/sh\n{ printf '[%s]' \"$@\"; echo; readlink /proc/$$/fd/0; } > \"" + r + ".tmp\"\nmv \"" +
               r + ".tmp\" \"" + r + "\"\n");
  ASSERT_EQ(::chmod(QFile::encodeName(cmd).constData(), 0755), 0);
  ajustes_.interprete = {cmd, QStringLiteral("/c")};
  entorno_ = CreaEntornoAnfitrion(ajustes_);
  ASSERT_EQ(entorno_->Interprete(), TipoInterprete::kCmd);
  QDir().mkpath(c_ + "/Zefi.v2_#1");

  struct {
    const char* ruta;
    const char* argumento;
  } casos[] = {
      {"C:\\regdll.BAT", "C:\\regdll.BAT"},
      {"c:/RegDLL.bat", "c:\\RegDLL.bat"},  // "/" would start a switch
      {"\\RegDLL.bat", "C:\\RegDLL.bat"},   // this host puts it on C:
      {"C:\\ZEFI.V2_#1\\RegDLL.bat", "C:\\ZEFI.V2_#1\\RegDLL.bat"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.ruta);
    QFile::remove(registro);
    ASSERT_TRUE(entorno_->IniciaLote(QString::fromUtf8(c.ruta), "rem\r\n").ok());
    ASSERT_TRUE(Espera([&] { return QFile::exists(registro); }));
    EXPECT_EQ(Lee(registro), "[/c][" + QByteArray(c.argumento) + "]\n/dev/null\n");
  }
}

// On cmd's command line these would expand, end the command or split the
// path; the script is neither written nor started.
TEST_F(EntornoPosixTest, CmdNoRecibeUnaRutaQueCambiariaLaOrden) {
  const QString marca = raiz_.path() + "/marca";
  const QString cmd = raiz_.path() + "/cmd";
  Pon(cmd, "#!/bin/sh\ntouch \"" + QFile::encodeName(marca) + "\"\n");
  ASSERT_EQ(::chmod(QFile::encodeName(cmd).constData(), 0755), 0);
  ajustes_.interprete = {cmd, QStringLiteral("/c")};
  entorno_ = CreaEntornoAnfitrion(ajustes_);
  for (const char* carpeta :
       {"a&calc", "100%", "x^y", "(a)", "a;b", "a,b", "a=b", "a!b!", "@a", "Mis Cosas"}) {
    SCOPED_TRACE(carpeta);
    QDir().mkpath(c_ + "/" + carpeta);
    const QString ruta = QStringLiteral("C:\\") + QString::fromUtf8(carpeta) + QStringLiteral("\\RegDLL.bat");
    Estado e = entorno_->IniciaLote(ruta, "rem\r\n");
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.fallo().numero, errores::kNombreArchivoIncorrecto);
    EXPECT_EQ(e.fallo().descripcion, errores::Descripcion(errores::kNombreArchivoIncorrecto) + ": " + ruta);
    EXPECT_TRUE(QDir(c_ + "/" + carpeta).isEmpty());
  }
  QThread::msleep(200);
  EXPECT_FALSE(QFile::exists(marca));
}

TEST(EntornoPorDefecto, TomaLaCarpetaDeUnidadesDelEntorno) {
  QTemporaryDir raiz;
  QDir().mkpath(raiz.path() + "/unidades/c:/ZEFI");
  Pon(raiz.path() + "/unidades/c:/ZEFI/a.sql", "x");
  ::setenv("ZEFI_DOSDEVICES", QFile::encodeName(raiz.path() + "/unidades").constData(), 1);
  EXPECT_TRUE(Entorno::PorDefecto().ExisteArchivo(QStringLiteral("C:\\zefi\\A.SQL")));
  EXPECT_EQ(&Entorno::PorDefecto(), &Entorno::PorDefecto());
}

}  // namespace
}  // namespace zefi
