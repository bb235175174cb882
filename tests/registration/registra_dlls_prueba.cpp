// RegistraDLLs: the batch it writes and starts for each PathEjecutables, the
// folders it refuses, what each failure logs, on the in-memory host and then
// on this host with a real interpreter.
#include "registration/registra_dlls.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>

#include "fakes/mundo.h"
#include "platform/codigo_pagina.h"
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
    EXPECT_EQ(b.entorno.Iniciados()[0].contenido, Lote(caso.componentes)) << nombre;
    EXPECT_FALSE(b.c.HayError) << nombre;
    EXPECT_EQ(b.entorno.Archivos(), QStringList{lote}) << nombre;  // no log either
  }
}

// A host that names regsvr32 by its path (Windows: the system folder's) gets
// it in every line, quoted; one that the batch cannot hold is refused.
TEST(RegistraDLLs, ElLoteNombraElRegsvr32QueDaElHost) {
  const struct {
    QString regsvr32;
    QByteArray enElLote;  // empty: refused
  } casos[] = {
      {QStringLiteral("C:\\Windows\\system32\\regsvr32.exe"), "\"C:\\Windows\\system32\\regsvr32.exe\""},
      {QStringLiteral("D:\\Win 100%\\system32\\regsvr32.exe"), "\"D:\\Win 100%%\\system32\\regsvr32.exe\""},
      {QStringLiteral("C:\\W\"\\regsvr32.exe"), {}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.regsvr32.toStdString());
    Banco b(QStringLiteral("C:\\ZEFI\\"));
    b.entorno.PonCarpeta(QStringLiteral("C:\\"));
    b.entorno.PonRegsvr32(caso.regsvr32);
    RegistraDLLs(b.c);
    if (caso.enElLote.isEmpty()) {
      EXPECT_TRUE(b.entorno.Iniciados().empty());
      EXPECT_EQ(b.LineasLog(),
                QStringList{kPrefijoLog + QStringLiteral("Nombre o n\u00famero de archivo incorrecto: ") +
                            caso.regsvr32});
      continue;
    }
    ASSERT_EQ(b.entorno.Iniciados().size(), 1u);
    QByteArray esperado = Lote("C:\\ZEFI\\Componentes\\");
    esperado.replace("regsvr32 ", caso.enElLote + ' ');
    EXPECT_EQ(b.entorno.Iniciados()[0].contenido, esperado);
    EXPECT_FALSE(b.c.HayError);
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
  EXPECT_EQ(b.LlamadasA(QStringLiteral("IniciaLote")), QStringList{QStringLiteral("IniciaLote C:\\RegDLL.bat")});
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
      {QStringLiteral("C:\\ZEFI !!\\"), TipoInterprete::kShellPosix},
      // A character that the interpreter's code page lacks: as "?" it would
      // name another folder.
      {QStringLiteral("C:\\\u20ac\u0160\u017d\u2122\u0106\\"), TipoInterprete::kCmd},
      {QStringLiteral("C:\\\u65e5\u672c\\"), TipoInterprete::kCmd},
      {QStringLiteral("C:\\\u65e5\u672c\\"), TipoInterprete::kShellPosix},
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
    EXPECT_TRUE(b.LlamadasA(QStringLiteral("IniciaLote")).isEmpty());
    EXPECT_TRUE(b.entorno.Iniciados().empty());
    EXPECT_FALSE(b.entorno.Archivo(QStringLiteral("C:\\RegDLL.bat")).has_value());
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
  b.entorno.FallaEn(QStringLiteral("IniciaLote"), Fallo{53, QStringLiteral("sin int\u00e9rprete")});
  RegistraDLLs(b.c);
  EXPECT_EQ(b.LineasLog(), QStringList{kPrefijoLog + QStringLiteral("sin int\u00e9rprete")});
  EXPECT_TRUE(b.c.HayError);
}

// Component files that others may change are logged before regsvr32 runs
// them, one line each (a DLL, then the folder), and registered all the same;
// a file already told this start (an in-process server, at load) is not
// told again, and a refused batch tells nothing.
TEST(RegistraDLLs, ComponentesQueOtrosPuedenCambiarSeDicenAntesDelLote) {
  const QString carpeta = QStringLiteral("C:\\ZEFI\\EJECUTABLES\\Componentes");
  Banco b(QStringLiteral("C:\\ZEFI\\EJECUTABLES\\"));
  b.entorno.PonCarpeta(QStringLiteral("C:\\"));
  b.entorno.PonOtrosQuePuedenCambiar(carpeta + QStringLiteral("\\NKEVA.dll"), {QStringLiteral("EQ\\ana")});
  b.entorno.PonOtrosQuePuedenCambiar(carpeta + QStringLiteral("\\DKEVA.dll"), {QStringLiteral("Todos")});
  b.entorno.PonOtrosQuePuedenCambiar(carpeta,
                                     {QStringLiteral("Usuarios autentificados"), QStringLiteral("EQ\\ana")});
  b.c.ComponentesAvisados << carpeta + QStringLiteral("\\dkeva.DLL");  // told at load
  RegistraDLLs(b.c);
  EXPECT_FALSE(b.c.HayError);
  EXPECT_EQ(
      b.LineasLog(),
      (QStringList{
          QStringLiteral("08/10/2013|15:42:43|Aviso: el componente ") + carpeta +
              QStringLiteral(
                  "\\NKEVA.dll lo pueden cambiar, adem\u00e1s de los administradores, EQ\\ana; se usa "
                  "igual, como administrador. LEAME.txt dice c\u00f3mo cerrarlo."),
          QStringLiteral("08/10/2013|15:42:43|Aviso: en la carpeta ") + carpeta +
              QStringLiteral(" pueden poner o quitar archivos, adem\u00e1s de los administradores, Usuarios "
                             "autentificados, EQ\\ana; sus componentes se usan igual, como administrador. "
                             "LEAME.txt dice c\u00f3mo cerrarla."),
      }));
  EXPECT_TRUE(b.bitacora.ErrorRegistrado());
  // Said before the batch starts, which starts all the same.
  const QStringList llamadas = b.entorno.Llamadas();
  const qsizetype inicia = llamadas.indexOf(QRegularExpression(QStringLiteral("IniciaLote .*")));
  ASSERT_GE(inicia, 0);
  EXPECT_LT(llamadas.indexOf(QRegularExpression(QStringLiteral("AgregaArchivo .*"))), inicia);

  // A second start-up in the same program start tells them no more.
  RegistraDLLs(b.c);
  EXPECT_EQ(b.LineasLog().size(), 2);

  // A batch that is refused before it starts says nothing of its DLLs.
  Banco r(QStringLiteral("C:\\ZE\"FI\\"));
  r.entorno.PonCarpeta(QStringLiteral("C:\\"));
  r.entorno.PonOtrosQuePuedenCambiar(QStringLiteral("C:\\ZE\"FI\\Componentes"), {QStringLiteral("Todos")});
  RegistraDLLs(r.c);
  ASSERT_EQ(r.LineasLog().size(), 1);
  EXPECT_TRUE(r.LineasLog()[0].startsWith(kPrefijoLog)) << r.LineasLog()[0].toStdString();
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

// A start-up on the POSIX host: drive C: is the folder "c" of a temporary
// folder, which is also the current folder (where the error log goes while
// CarpetaLog is empty).
struct BancoAnfitrion : pruebas::Mundo {
  explicit BancoAnfitrion(const QStringList& interprete, const QString& unidades = {},
                          const QByteArray& codigoPagina = "windows-1252", const QByteArray& codigoPaginaCmd = {}) {
    EXPECT_TRUE(raiz.isValid());
    c_ = raiz.path() + "/c";
    QDir().mkpath(c_);
    QDir().mkpath(raiz.path() + "/unidades");
    EXPECT_TRUE(QFile::link(c_, raiz.path() + "/unidades/c:"));
    Ajustes ajustes;
    ajustes.carpetaUnidades = unidades.isEmpty() ? raiz.path() + "/unidades" : unidades;
    ajustes.interprete = interprete;
    ajustes.codigoPagina = codigoPagina;
    ajustes.codigoPaginaCmd = codigoPaginaCmd;
    anfitrion = CreaEntornoAnfitrion(ajustes);
    real = std::make_unique<Contexto>(*anfitrion, bitacora, catalogo, pantalla);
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
  Bitacora bitacora;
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
      QStringLiteral("C:\\ZEFI !-1\\EJECUTABLES\\"),
  };
  for (const QString& ejecutables : hostiles) {
    SCOPED_TRACE(ejecutables.toStdString());
    b.Registra(ejecutables);
    EXPECT_TRUE(b.real->HayError);
    EXPECT_FALSE(QFile::exists(b.c_ + "/RegDLL.bat"));
  }
  EXPECT_EQ(b.MensajesLog(),
            QStringList(4, QStringLiteral("Error al registrar las DLL's. Descripci\u00f3n del error: "
                                          "Nombre o n\u00famero de archivo incorrecto: PathEjecutables")));

  // Blanks, "&", ";", quotes, "*", "~", "#" and "\" before a letter are
  // all plain text inside double quotes.
  b.Registra(QStringLiteral("C:\\Zefi & C\u00eda; (x) 'y' *~#\\Ejecutables\\"));
  EXPECT_FALSE(b.real->HayError);
  b.anfitrion->EsperaLotes(Entorno::kEsperaLotes);
  ASSERT_FALSE(QFile::exists(b.c_ + "/RegDLL.bat"));
  QByteArray esperado;
  for (const char* dll : {"DKEVA.dll", "NKEVA.dll", "KEVADCotOI0405.dll", "KEVANCotOI0405.dll",
                          "KEVAUCotOI0405.dll", "HERRAMIENTAS.dll"}) {
    const QByteArray ruta = QByteArray(
                                "[C:\\ZEFI & C\xcd"
                                "A; (X) 'Y' *~#\\EJECUTABLES\\Componentes\\") +
                            dll + "]";
    esperado += "[-u][-s]" + ruta + "\n[-s]" + ruta + "\n";
  }
  EXPECT_EQ(Lee(llamadas), esperado);
  EXPECT_FALSE(QFile::exists(b.raiz.path() + "/marca"));
  EXPECT_EQ(b.MensajesLog().size(), 4);
}

// A double-byte character of `pagina` whose second byte is `segundo`.
QString DobleQueTermina(const char* pagina, char segundo) {
  QStringEncoder codificador(pagina);
  for (char16_t u = 0x4e00; u < 0x9fff; ++u) {
    const QByteArray b = codificador.encode(QStringView(&u, 1));
    if (b.size() == 2 && b[1] == segundo) return QString(QChar(u));
  }
  return {};
}

// Code pages x folders that a shell reads as more than a path, under real
// shells. A page whose bytes a check on the text could miss is refused as a
// setting; and whatever the page, a batch whose folder bytes a shell would
// read otherwise is never written or run: nothing but regsvr32 runs, and it
// gets the folder's exact bytes.
TEST(RegistraDLLsAnfitrion, CodigosDePaginaPorCarpetasHostiles) {
  const QString acento = DobleQueTermina("Shift_JIS", '`');
  const QString barra = DobleQueTermina("Shift_JIS", '\\');
  ASSERT_FALSE(acento.isEmpty());
  ASSERT_FALSE(barra.isEmpty());
  const QString carpetas[] = {
      QStringLiteral("C:\\ZEFI x$(. ./X.SH)y\\"),
      QStringLiteral("C:\\ZEFI `. ./X.SH`\\"),
      QStringLiteral("C:\\ZEFI !!\\"),
      // IBM037 writes U+0082 as a quote and U+0084 as "$".
      QStringLiteral("C:\\ZEFI\u0082; . ./X.SH; \u0082\\"),
      QStringLiteral("C:\\ZEFI\u0084(. ./X.SH)\\"),
      // Shift_JIS (GBK, Big5 alike) ends these with "`" and "\".
      QStringLiteral("C:\\ZEFI") + acento + QStringLiteral(". ./X.SH") + acento + u'\\',
      QStringLiteral("C:\\ZEFI") + barra + QStringLiteral("$HOME\\"),
      QStringLiteral("C:\\Compa\u00f1\u00eda Informaci\u00f3n\\"),
  };
  const struct {
    QByteArray nombre;
    bool admitida;
  } paginas[] = {{"windows-1252", true}, {"IBM850", true}, {"ISO-8859-15", true}, {"UTF-8", true},
                 {"IBM037", false},      {"Shift_JIS", false}, {"GBK", false},     {"Big5", false}};
  QStringList shells[] = {{QStringLiteral("/bin/sh")}, {QStringLiteral("bash"), QStringLiteral("-s")},
                          {QStringLiteral("dash")}, {QStringLiteral("env"), QStringLiteral("sh")}};
  for (const auto& pagina : paginas) {
    for (const QStringList& shell : shells) {
      if (QStandardPaths::findExecutable(shell.first()).isEmpty() && !shell.first().startsWith(u'/')) continue;
      SCOPED_TRACE(pagina.nombre.toStdString() + " " + shell.join(u' ').toStdString());
      Ajustes ajustes;
      ajustes.interprete = shell;
      ajustes.codigoPagina = pagina.nombre;
      EXPECT_EQ(ajustes.Valida().ok(), pagina.admitida);

      // Even past the start-up's check, the bytes decide.
      BancoAnfitrion b(shell, {}, pagina.nombre);
      Pon(b.raiz.path() + "/X.SH", "touch marca\n");
      const QString bin = b.raiz.path() + "/bin";
      const QString llamadas = b.raiz.path() + "/llamadas.txt";
      QDir().mkpath(bin);
      Pon(bin + "/regsvr32", "#!/bin/sh\nprintf '%s\\n' \"$3\" >> '" + QFile::encodeName(llamadas) + "'\n", 0755);
      const VariableTemporal path("PATH", QFile::encodeName(bin) + ':' + qgetenv("PATH"));
      for (const QString& carpeta : carpetas) {
        SCOPED_TRACE(carpeta.toStdString());
        QFile::remove(llamadas);
        b.Registra(carpeta);
        const auto bytes =
            CodigoPagina(pagina.nombre).CodificaExacto(carpeta.toUpper() + QStringLiteral("Componentes\\"));
        if (b.real->HayError) {
          EXPECT_FALSE(QFile::exists(b.c_ + "/RegDLL.bat"));
          EXPECT_TRUE(b.MensajesLog().last().endsWith(QStringLiteral("PathEjecutables")));
        } else {
          b.anfitrion->EsperaLotes(Entorno::kEsperaLotes);
          ASSERT_FALSE(QFile::exists(b.c_ + "/RegDLL.bat"));
          ASSERT_TRUE(bytes.has_value());
          EXPECT_EQ(Lee(llamadas).split('\n').first(), *bytes + "DKEVA.dll");
          EXPECT_EQ(Lee(llamadas).count('\n'), 12);
        }
        EXPECT_FALSE(QFile::exists(b.raiz.path() + "/marca"));
        if (pagina.admitida && carpeta.contains(u'\u00f1')) {
          EXPECT_FALSE(b.real->HayError);
        }
      }
    }
  }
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

// Wine's loader that runs 64-bit programs here: "wine" where it works,
// else Debian's wine64 (a host that cannot run 32-bit programs breaks the
// "wine" wrapper once the 32-bit loader is installed). Empty without Wine.
QString LanzadorWine() {
  for (const QString& candidato : {QStandardPaths::findExecutable(QStringLiteral("wine")),
                                   QStandardPaths::findExecutable(QStringLiteral("wine64")),
                                   QStringLiteral("/usr/lib/wine/wine64")}) {
    if (candidato.isEmpty() || !QFile::exists(candidato)) continue;
    QProcess p;
    p.start(candidato, {QStringLiteral("--version")});
    if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return candidato;
  }
  return {};
}

// Through Wine's own cmd, with the tool and Wine sharing one drive map (the
// prefix's dosdevices), in a Spanish locale (made here with localedef) in
// which Wine's cmd reads a batch in code page 850. regsvr32 is found first
// as a batch of the test's that records its arguments, in the working
// folder, which cmd searches before PATH; cmd hands the rest of the run to
// a batch called without "call", so the first line is what reaches it (the
// other eleven are checked on the batch's bytes above). Its echo writes in
// Wine's ANSI page, 1252. Wine's cmd drops a "%" that reaches a batch
// through %*, so the folder holds none; "&" and parentheses must stay inside
// the quotes, and the accented letters whole.
TEST(RegistraDLLsAnfitrion, ElLoteCorreEnElCmdDeWine) {
  const QString wine = LanzadorWine();
  if (wine.isEmpty()) GTEST_SKIP() << "no working wine: the batch cannot run through Wine's cmd on this machine";
  QTemporaryDir raiz;
  QProcess localedef;
  localedef.start(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("es_ES"), QStringLiteral("-f"),
                                                QStringLiteral("UTF-8"), raiz.path() + "/es_ES.UTF-8"});
  ASSERT_TRUE(localedef.waitForFinished(120000));
  const VariableTemporal locpath("LOCPATH", QFile::encodeName(raiz.path()));
  const VariableTemporal lang("LANG", "es_ES.UTF-8");
  const VariableTemporal todo("LC_ALL", "");
  const VariableTemporal tipo("LC_CTYPE", "");
  ASSERT_EQ(anfitrion::CodigoPaginaCmdPorDefecto(), QByteArray("IBM850"));

  const QString prefijo = raiz.path() + "/prefijo";
  const VariableTemporal wineprefix("WINEPREFIX", QFile::encodeName(prefijo));
  const VariableTemporal winedebug("WINEDEBUG", "-all");
  const VariableTemporal overrides("WINEDLLOVERRIDES", "mscoree,mshtml=");
  QProcess inicio;  // Wine makes the prefix, with its drives, at its first run
  inicio.start(wine, {QStringLiteral("cmd"), QStringLiteral("/c"), QStringLiteral("exit")});
  ASSERT_TRUE(inicio.waitForFinished(600000));
  const QString t = raiz.path() + "/t";
  QDir().mkpath(t + "/BIN");
  ASSERT_TRUE(QFile::link(t, prefijo + "/dosdevices/t:"));
  Pon(t + "/BIN/regsvr32.bat", "@echo %*>>T:\\LLAMADAS.TXT\r\n");

  BancoAnfitrion b({wine, QStringLiteral("cmd"), QStringLiteral("/c")}, prefijo + "/dosdevices", "windows-1252",
                   anfitrion::CodigoPaginaCmdPorDefecto());
  const QString antes = QDir::currentPath();
  const QString casos[] = {QStringLiteral("t:\\zefi & co (1)\\ejecutables\\"),
                           QStringLiteral("T:\\Compa\u00f1\u00eda Informaci\u00f3n\\Ejecutables\\")};
  for (const QString& ejecutables : casos) {
    SCOPED_TRACE(ejecutables.toStdString());
    QFile::remove(t + "/LLAMADAS.TXT");
    ASSERT_TRUE(QDir::setCurrent(t + "/BIN"));
    b.Registra(ejecutables);
    QDir::setCurrent(antes);
    EXPECT_FALSE(b.real->HayError) << b.MensajesLog().join(u'\n').toStdString();
    // Wine's first start in a new prefix may take minutes.
    b.anfitrion->EsperaLotes(std::chrono::minutes(5));
    EXPECT_FALSE(QFile::exists(t + "/RegDLL.bat"));
    EXPECT_EQ(CodigoPagina("windows-1252").Decodifica(Lee(t + "/LLAMADAS.TXT")),
              QStringLiteral("-u -s \"") + ejecutables.toUpper() + QStringLiteral("Componentes\\DKEVA.dll\"\r\n"));
  }

  const QString wineserver = QFileInfo(wine).dir().filePath(QStringLiteral("wineserver"));
  QProcess::execute(QFile::exists(wineserver) ? wineserver : QStringLiteral("wineserver"), {QStringLiteral("-k")});
}

}  // namespace
}  // namespace zefi
