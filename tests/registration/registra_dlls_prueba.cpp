// RegistraDLLs: the batch it writes and starts for each PathEjecutables, the
// folders it refuses, what each failure logs, on the in-memory host and then
// on this host with a real interpreter.
#include "registration/registra_dlls.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include "fakes/mundo.h"
#include "platform/entorno_anfitrion.h"
#include "fakes/variable_temporal.h"

namespace zefi {
namespace {

using pruebas::VariableTemporal;

// A start-up whose registry holds `ejecutables` as PathEjecutables.
struct Banco : pruebas::Mundo {
  explicit Banco(const QString& ejecutables) {
    escena->registro.insert(QStringLiteral("PathEjecutables"), ejecutables);
    c.lector = std::make_unique<pruebas::LectorFalso>(escena);
  }
  QStringList LlamadasA(const QString& operacion) const {
    QStringList r;
    for (const QString& l : entorno.Llamadas())
      if (l.startsWith(operacion + u' ')) r << l;
    return r;
  }
};

const QString kPrefijoLog =
    QStringLiteral("08/10/2013|15:42:43|Error al registrar las DLL's. Descripci\u00f3n del error: ");

// The twelve lines for a components folder as it appears in the batch.
QByteArray Lote(const QByteArray& componentes) {
  QByteArray r;
  for (const char* dll : {"DKEVA.dll", "NKEVA.dll", "KEVADCotOI0405.dll", "KEVANCotOI0405.dll",
                          "KEVAUCotOI0405.dll", "HERRAMIENTAS.dll"}) {
    r += "regsvr32 -u -s \"" + componentes + dll + "\"\r\n";
    r += "regsvr32 -s \"" + componentes + dll + "\"\r\n";
  }
  return r;
}

TEST(RegistraDLLs, CarpetasSegunElValorDelRegistro) {
  struct Caso {
    QString ejecutables;
    QString carpetaScripts;
    QByteArray componentes;  // as written in the lines
  };
  const Caso casos[] = {
      {QStringLiteral("D:\\ZEFI\\EJECUTABLES\\"), QStringLiteral("D:\\"),
       "D:\\ZEFI\\EJECUTABLES\\Componentes\\"},
      {QStringLiteral("D:\\ZEFI\\EJECUTABLES"), QStringLiteral("D:\\"), "D:\\ZEFI\\Componentes\\"},
      {QStringLiteral("c:\\zefi\\ejecutables\\"), QStringLiteral("C:\\"),
       "C:\\ZEFI\\EJECUTABLES\\Componentes\\"},
      {QStringLiteral("C:\\Archivos de programa\\Zefi Sis\\Ejecutables\\"), QStringLiteral("C:\\"),
       "C:\\ARCHIVOS DE PROGRAMA\\ZEFI SIS\\EJECUTABLES\\Componentes\\"},
      {QStringLiteral("ejecutables"), QStringLiteral("Componentes\\"), "Componentes\\"},
      {QStringLiteral("\\\\servidor\\zefi\\ejec\\"), QStringLiteral("\\"),
       "\\\\SERVIDOR\\ZEFI\\EJEC\\Componentes\\"},
      {QString(), QStringLiteral("Componentes\\"), "Componentes\\"},
      {QStringLiteral("C:\\100% zefi\\%PATH%\\"), QStringLiteral("C:\\"),
       "C:\\100%% ZEFI\\%%PATH%%\\Componentes\\"},
      {QStringLiteral("C:\\caf\u00e9\\"), QStringLiteral("C:\\"), "C:\\CAF\xc9\\Componentes\\"},
      // cmd reads "$" and "`" as plain text
      {QStringLiteral("C:\\zefi x$(. ./X.SH)y `id` $HOME\\"), QStringLiteral("C:\\"),
       "C:\\ZEFI X$(. ./X.SH)Y `ID` $HOME\\Componentes\\"},
  };
  for (const Caso& caso : casos) {
    Banco b(caso.ejecutables);
    b.entorno.PonCarpeta(caso.carpetaScripts);
    RegistraDLLs(b.c);
    const QString lote = caso.carpetaScripts + QStringLiteral("RegDLL.bat");
    const std::string nombre = caso.ejecutables.toStdString();
    EXPECT_EQ(b.c.CarpetaScripts, caso.carpetaScripts) << nombre;
    ASSERT_EQ(b.entorno.Iniciados().size(), 1u) << nombre;
    EXPECT_EQ(b.entorno.Iniciados()[0].ruta, lote) << nombre;
    EXPECT_TRUE(b.entorno.Iniciados()[0].borrarAlTerminar) << nombre;
    EXPECT_EQ(b.entorno.Iniciados()[0].contenido, Lote(caso.componentes)) << nombre;
    EXPECT_FALSE(b.c.HayError) << nombre;
    EXPECT_EQ(b.entorno.Archivos(), QStringList{lote}) << nombre;  // no log either
  }
}

TEST(RegistraDLLs, ReemplazaElLoteYElHostLoBorraAlTerminar) {
  Banco b(QStringLiteral("C:\\ZEFI\\Ejecutables\\"));
  b.entorno.PonArchivo(QStringLiteral("C:\\RegDLL.bat"), QByteArray("echo viejo\r\nmas lineas viejas\r\n"));
  RegistraDLLs(b.c);
  EXPECT_EQ(*b.entorno.Archivo(QStringLiteral("C:\\RegDLL.bat")),
            Lote("C:\\ZEFI\\EJECUTABLES\\Componentes\\"));
  // Nothing deletes it while the interpreter may still be reading it.
  EXPECT_TRUE(b.LlamadasA(QStringLiteral("BorraArchivo")).isEmpty());
  b.entorno.TerminaIniciados();
  EXPECT_FALSE(b.entorno.Archivo(QStringLiteral("C:\\RegDLL.bat")));
  EXPECT_FALSE(b.c.HayError);
}

TEST(RegistraDLLs, CarpetaQuePodriaCambiarElComandoSeRechaza) {
  struct Caso {
    QString ejecutables;
    TipoInterprete interprete;
  };
  const Caso casos[] = {
      {QStringLiteral("C:\\ZE\"FI\\x\" & del *.* & \"\\"), TipoInterprete::kCmd},
      {QStringLiteral("C:\\ZEFI\r\ndel C:\\*.*\r\n\\"), TipoInterprete::kCmd},
      // What a POSIX shell expands, or reads otherwise than cmd, inside double quotes.
      {QStringLiteral("c:\\zefi x$(. ./X.SH)y\\ejecutables"), TipoInterprete::kShellPosix},
      {QStringLiteral("C:\\ZEFI `. ./X.SH`\\"), TipoInterprete::kShellPosix},
      {QStringLiteral("C:\\$HOME\\"), TipoInterprete::kShellPosix},
      {QStringLiteral("C:\\100% ZEFI\\"), TipoInterprete::kShellPosix},
      {QStringLiteral("\\\\servidor\\zefi\\"), TipoInterprete::kShellPosix},
      {QStringLiteral("C:\\ZEFI\\\\EJE\\"), TipoInterprete::kShellPosix},
      {QStringLiteral("C:\\ZE\"FI\\"), TipoInterprete::kShellPosix},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.ejecutables.toStdString());
    Banco b(caso.ejecutables);
    b.entorno.PonInterprete(caso.interprete);
    b.entorno.PonCarpeta(QStringLiteral("C:\\"));
    RegistraDLLs(b.c);
    EXPECT_EQ(b.c.CarpetaScripts, caso.ejecutables.startsWith(QStringLiteral("\\\\"))
                                      ? QStringLiteral("\\")
                                      : QStringLiteral("C:\\"));
    EXPECT_TRUE(b.LlamadasA(QStringLiteral("CreaArchivo")).isEmpty());
    EXPECT_TRUE(b.entorno.Iniciados().empty());
    EXPECT_EQ(b.LineasLog(),
              QStringList{kPrefijoLog +
                          QStringLiteral("Nombre o n\u00famero de archivo incorrecto: PathEjecutables")});
    EXPECT_TRUE(b.c.HayError);
  }
}

TEST(RegistraDLLs, FallosDejanUnaLineaYParanLosPasosSiguientes) {
  struct Caso {
    const char* nombre;
    QString ejecutables;
    std::function<void(Banco&)> prepara;
    QString carpetaScripts;
    QString descripcion;
    std::optional<QByteArray> loteQueda = {};  // the batch file as it must stay
  };
  const Fallo lectura{5002, QStringLiteral("no se pudo leer")};
  const Caso casos[] = {
      {"lector", QStringLiteral("C:\\ZEFI\\"), [&](Banco& b) { b.escena->falloLectura = lectura; }, QString(),
       QStringLiteral("no se pudo leer")},
      {"sin carpeta Componentes", QString(), [](Banco&) {}, QStringLiteral("Componentes\\"),
       QStringLiteral("No se ha encontrado la ruta de acceso: Componentes\\RegDLL.bat")},
      {"lote de solo lectura", QStringLiteral("C:\\ZEFI\\"),
       [](Banco& b) {
         b.entorno.PonArchivo(QStringLiteral("C:\\RegDLL.bat"), "x", false, /*soloLectura=*/true);
       },
       QStringLiteral("C:\\"), QStringLiteral("Permiso denegado: C:\\RegDLL.bat"), QByteArray("x")},
  };
  for (const Caso& caso : casos) {
    Banco b(caso.ejecutables);
    caso.prepara(b);
    RegistraDLLs(b.c);
    EXPECT_EQ(b.c.CarpetaScripts, caso.carpetaScripts) << caso.nombre;
    EXPECT_EQ(b.LineasLog(), QStringList{kPrefijoLog + caso.descripcion}) << caso.nombre;
    EXPECT_TRUE(b.c.HayError) << caso.nombre;
    EXPECT_TRUE(b.entorno.Iniciados().empty()) << caso.nombre;
    if (caso.loteQueda) {
      b.entorno.TerminaIniciados();
      EXPECT_EQ(b.entorno.Archivo(QStringLiteral("C:\\RegDLL.bat")), caso.loteQueda) << caso.nombre;
    }
  }
}

TEST(RegistraDLLs, FalloAlIniciarElLoteSeRegistra) {
  Banco b(QStringLiteral("C:\\ZEFI\\"));
  b.entorno.PonCarpeta(QStringLiteral("C:\\"));
  b.entorno.FallaEn(QStringLiteral("IniciaOculto"), Fallo{53, QStringLiteral("sin int\u00e9rprete")});
  RegistraDLLs(b.c);
  EXPECT_EQ(b.LineasLog(), QStringList{kPrefijoLog + QStringLiteral("sin int\u00e9rprete")});
  EXPECT_TRUE(b.c.HayError);
}

// The same operation on this host's own services, with a real interpreter.

QByteArray Lee(const QString& ruta) {
  QFile f(ruta);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Pon(const QString& ruta, const QByteArray& bytes, mode_t modo = 0644) {
  QFile f(ruta);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << ruta.toStdString();
  f.write(bytes);
  f.close();
  ASSERT_EQ(::chmod(QFile::encodeName(ruta).constData(), modo), 0);
}

// Polls for a condition; a bounded wait, not a timing check.
template <class F>
bool Espera(F condicion, int milisegundos = 20000) {
  QDeadlineTimer limite(milisegundos);
  while (!condicion()) {
    if (limite.hasExpired()) return false;
    QThread::msleep(20);
  }
  return true;
}

// A start-up on the POSIX host: drive C: is the folder "c" of a temporary
// folder, which is also the current folder (where the error log goes while
// CarpetaLog is empty).
struct BancoAnfitrion : pruebas::Mundo {
  explicit BancoAnfitrion(const QStringList& interprete, const QString& unidades = {}) {
    EXPECT_TRUE(raiz.isValid());
    c_ = raiz.path() + "/c";
    QDir().mkpath(c_);
    QDir().mkpath(raiz.path() + "/unidades");
    EXPECT_TRUE(QFile::link(c_, raiz.path() + "/unidades/c:"));
    Ajustes ajustes;
    ajustes.carpetaUnidades = unidades.isEmpty() ? raiz.path() + "/unidades" : unidades;
    ajustes.interprete = interprete;
    ajustes.codigoPagina = "windows-1252";
    anfitrion = CreaEntornoAnfitrion(ajustes);
    real = std::make_unique<Contexto>(*anfitrion, catalogo, pantalla);
    real->lector = std::make_unique<pruebas::LectorFalso>(escena);
    anterior = QDir::currentPath();
    QDir::setCurrent(raiz.path());
  }
  ~BancoAnfitrion() { QDir::setCurrent(anterior); }

  void Registra(const QString& ejecutables) {
    escena->registro.insert(QStringLiteral("PathEjecutables"), ejecutables);
    real->HayError = false;
    RegistraDLLs(*real);
  }
  // The messages of today's error log in the current folder.
  QStringList MensajesLog() const {
    QStringList mensajes;
    const QString nombre = QStringLiteral("errLogFileBDAct2_9_6_1-") +
                           QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".txt");
    for (const QString& l :
         QString::fromLatin1(Lee(raiz.path() + "/" + nombre)).split(QStringLiteral("\r\n")))
      if (!l.isEmpty()) mensajes << l.section(u'|', 2);
    return mensajes;
  }

  QTemporaryDir raiz;
  QString c_;  // host folder of drive C:
  QString anterior;
  std::unique_ptr<Entorno> anfitrion;
  std::unique_ptr<Contexto> real;
};

// Under the real /bin/sh: a folder text the shell would expand never reaches
// it (no batch, nothing run, the refusal logged), and one it would not reaches
// regsvr32 whole, without the CR of the batch's line ends.
TEST(RegistraDLLsAnfitrion, ElShellNoEjecutaNiExpandeNadaDeLaCarpeta) {
  BancoAnfitrion b({QStringLiteral("/bin/sh")});
  ASSERT_EQ(b.anfitrion->Interprete(), TipoInterprete::kShellPosix);
  // What the folder texts would run, from the current folder.
  Pon(b.raiz.path() + "/X.SH", "touch marca\n");
  // regsvr32 on PATH records each call's arguments.
  const QString bin = b.raiz.path() + "/bin";
  const QString llamadas = b.raiz.path() + "/llamadas.txt";
  QDir().mkpath(bin);
  Pon(bin + "/regsvr32",
      "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done >> '" + QFile::encodeName(llamadas) +
          "'\necho >> '" + QFile::encodeName(llamadas) + "'\n",
      0755);
  const VariableTemporal path("PATH", QFile::encodeName(bin) + ':' + qgetenv("PATH"));

  const QString hostiles[] = {
      QStringLiteral("c:\\zefi x$(. ./X.SH)y\\ejecutables"),
      QStringLiteral("C:\\ZEFI `. ./X.SH`\\EJECUTABLES\\"),
      QStringLiteral("C:\\$HOME\\${HOME}\\EJECUTABLES\\"),
  };
  for (const QString& ejecutables : hostiles) {
    SCOPED_TRACE(ejecutables.toStdString());
    b.Registra(ejecutables);
    EXPECT_TRUE(b.real->HayError);
    EXPECT_FALSE(QFile::exists(b.c_ + "/RegDLL.bat"));
  }
  EXPECT_EQ(b.MensajesLog(),
            QStringList(3, QStringLiteral("Error al registrar las DLL's. Descripci\u00f3n del error: "
                                          "Nombre o n\u00famero de archivo incorrecto: PathEjecutables")));

  // Blanks, "&", ";", quotes, "*", "~", "!", "#" and "\" before a letter
  // are all plain text inside double quotes.
  b.Registra(QStringLiteral("C:\\Zefi & C\u00eda; (x) 'y' *~!#\\Ejecutables\\"));
  EXPECT_FALSE(b.real->HayError);
  ASSERT_TRUE(Espera([&] { return !QFile::exists(b.c_ + "/RegDLL.bat"); }));
  QByteArray esperado;
  for (const char* dll : {"DKEVA.dll", "NKEVA.dll", "KEVADCotOI0405.dll", "KEVANCotOI0405.dll",
                          "KEVAUCotOI0405.dll", "HERRAMIENTAS.dll"}) {
    const QByteArray ruta = QByteArray(
                                "[C:\\ZEFI & C\xcd"
                                "A; (X) 'Y' *~!#\\EJECUTABLES\\Componentes\\") +
                            dll + "]";
    esperado += "[-u][-s]" + ruta + "\n[-s]" + ruta + "\n";
  }
  EXPECT_EQ(Lee(llamadas), esperado);
  EXPECT_FALSE(QFile::exists(b.raiz.path() + "/marca"));
  EXPECT_EQ(b.MensajesLog().size(), 3);
}

// The default interpreter is Wine's cmd; without Wine the start fails, the
// failure is logged as the registration's, and the operation returns.
TEST(RegistraDLLsAnfitrion, SinWineElInicioFallaConSuLinea) {
  BancoAnfitrion b({});
  const VariableTemporal path("PATH", QFile::encodeName(b.raiz.path() + "/unidades"));
  b.Registra(QStringLiteral("C:\\ZEFI\\Ejecutables\\"));
  EXPECT_TRUE(b.real->HayError);
  EXPECT_EQ(b.real->CarpetaScripts, QStringLiteral("C:\\"));
  EXPECT_EQ(b.MensajesLog(),
            QStringList{QStringLiteral(
                "Error al registrar las DLL's. Descripci\u00f3n del error: No se ha encontrado el "
                "archivo: wine, el int\u00e9rprete de comandos (ZEFI_INTERPRETE)")});
}

// Through Wine's own cmd, with the tool and Wine sharing one drive map (the
// prefix's dosdevices). regsvr32 is found first as a batch of the test's that
// records its arguments, in the working folder, which cmd searches before
// PATH; cmd hands the rest of the run to a batch called without "call", so
// the first line is what reaches it. Wine's cmd drops a "%" that reaches a
// batch through %*, so the folder holds none (the doubling is checked on the
// batch's bytes above); "&" and parentheses must stay inside the quotes.
TEST(RegistraDLLsAnfitrion, ElLoteCorreEnElCmdDeWine) {
  if (QStandardPaths::findExecutable(QStringLiteral("wine")).isEmpty())
    GTEST_SKIP() << "wine is not on PATH: the batch cannot run through Wine's cmd on this machine";
  QTemporaryDir raiz;
  const QString prefijo = raiz.path() + "/prefijo";
  const VariableTemporal wineprefix("WINEPREFIX", QFile::encodeName(prefijo));
  const VariableTemporal winedebug("WINEDEBUG", "-all");
  const VariableTemporal overrides("WINEDLLOVERRIDES", "mscoree,mshtml=");
  QProcess inicio;  // Wine makes the prefix, with its drives, at its first run
  inicio.start(QStringLiteral("wine"), {QStringLiteral("cmd"), QStringLiteral("/c"), QStringLiteral("exit")});
  ASSERT_TRUE(inicio.waitForFinished(600000));
  const QString t = raiz.path() + "/t";
  QDir().mkpath(t + "/BIN");
  ASSERT_TRUE(QFile::link(t, prefijo + "/dosdevices/t:"));
  Pon(t + "/BIN/regsvr32.bat", "@echo %*>>T:\\LLAMADAS.TXT\r\n");

  BancoAnfitrion b({}, prefijo + "/dosdevices");
  const QString antes = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(t + "/BIN"));
  b.Registra(QStringLiteral("t:\\zefi & co (1)\\ejecutables\\"));
  QDir::setCurrent(antes);
  EXPECT_FALSE(b.real->HayError) << b.MensajesLog().join(u'\n').toStdString();
  EXPECT_TRUE(Espera([&] { return !QFile::exists(t + "/RegDLL.bat"); }, 300000));
  EXPECT_EQ(Lee(t + "/LLAMADAS.TXT"),
            QByteArray("-u -s \"T:\\ZEFI & CO (1)\\EJECUTABLES\\Componentes\\DKEVA.dll\"\r\n"));

  const QString wineserver = QStandardPaths::findExecutable(QStringLiteral("wineserver"));
  if (!wineserver.isEmpty()) QProcess::execute(wineserver, {QStringLiteral("-k")});
}

}  // namespace
}  // namespace zefi
