/*
 * Runs RegistraDLLs against a fake registry and a fake host and checks everything it leaves
 * behind. Each case stores a PathEjecutables value and prepares the host's files before the single
 * call, then reads back CarpetaScripts, the RegDLL.bat bytes, the started process, the log and
 * HayError. The failure tests also use those results to show how far the run got, because
 * CarpetaScripts is set before the batch file is written and the file is written before it is
 * started.
 */
#include "registration/registra_dlls.h"

#include <gtest/gtest.h>

#include <functional>

#include "fakes/mundo.h"

namespace zefi {
namespace {

// A start-up whose registry holds `ejecutables` as PathEjecutables.
struct Banco : pruebas::Mundo {
  // The reader shares `escena` with the test, so a failure placed there after construction still
  // reaches RegistraDLLs.
  explicit Banco(const QString& ejecutables) {
    escena->registro.insert(QStringLiteral("PathEjecutables"), ejecutables);
    c.lector = std::make_unique<pruebas::LectorFalso>(escena);
  }
  QStringList LlamadasA(const QString& operacion) const {
    QStringList r;
    // The space after the name keeps out calls to another operation whose name merely begins with
    // the same letters.
    for (const QString& l : entorno.Llamadas())
      if (l.startsWith(operacion + u' ')) r << l;
    return r;
  }
};

// Log lines are compared whole, time stamp included, so this holds only while the fake clock
// stands still.
const QString kPrefijoLog =
    QStringLiteral("08/10/2013|15:42:43|Error al registrar las DLL's. Descripci\u00f3n del error: ");

// The twelve lines for a components folder as it appears in the batch.
QByteArray Lote(const QByteArray& componentes) {
  // Bytes, not QString, because the file is compared as encoded. `componentes` must end in a
  // backslash, since the DLL name is joined straight to it. Each DLL is unregistered and then
  // registered, in that order.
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
  // The value is cut after its last backslash, upper-cased, and given "Componentes\". So
  // "D:\ZEFI\EJECUTABLES" without a final backslash loses its last part and gives
  // "D:\ZEFI\Componentes\". The scripts folder is that result up to its first backslash: "D:\" for
  // a drive, "\" for a network path, "Componentes\" when the value has none. In the batch each %
  // is doubled, or the interpreter would expand %PATH%, and the accented capital is one code page
  // byte.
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
  };
  for (const Caso& caso : casos) {
    Banco b(caso.ejecutables);
    // The batch can be created only in a folder that exists.
    b.entorno.PonCarpeta(caso.carpetaScripts);
    RegistraDLLs(b.c);
    const QString lote = caso.carpetaScripts + QStringLiteral("RegDLL.bat");
    const std::string nombre = caso.ejecutables.toStdString();
    EXPECT_EQ(b.c.CarpetaScripts, caso.carpetaScripts) << nombre;
    // An assertion that stops the test, because the next lines index element 0.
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
  // The old text must vanish completely: the comparison below fails if any of it stays before or
  // after the new lines.
  b.entorno.PonArchivo(QStringLiteral("C:\\RegDLL.bat"), QByteArray("echo viejo\r\nmas lineas viejas\r\n"));
  RegistraDLLs(b.c);
  EXPECT_EQ(*b.entorno.Archivo(QStringLiteral("C:\\RegDLL.bat")),
            Lote("C:\\ZEFI\\EJECUTABLES\\Componentes\\"));
  // Nothing deletes it while the interpreter may still be reading it.
  EXPECT_TRUE(b.LlamadasA(QStringLiteral("BorraArchivo")).isEmpty());
  // Plays the end of the started process, which is when borrarAlTerminar takes effect. The check
  // for BorraArchivo has to come before this.
  b.entorno.TerminaIniciados();
  EXPECT_FALSE(b.entorno.Archivo(QStringLiteral("C:\\RegDLL.bat")));
  EXPECT_FALSE(b.c.HayError);
}

TEST(RegistraDLLs, CarpetaQuePodriaCambiarElComandoSeRechaza) {
  // A quote would close the quoted DLL path and let & start another command; a line break would
  // start a new batch line. Both values end in a backslash, so the cut at the last one keeps those
  // characters.
  for (const QString& ejecutables : {QStringLiteral("C:\\ZE\"FI\\x\" & del *.* & \"\\"),
                                     QStringLiteral("C:\\ZEFI\r\ndel C:\\*.*\r\n\\")}) {
    Banco b(ejecutables);
    b.entorno.PonCarpeta(QStringLiteral("C:\\"));
    RegistraDLLs(b.c);
    // The scripts folder is already set when the path is refused; only the batch is never created.
    EXPECT_EQ(b.c.CarpetaScripts, QStringLiteral("C:\\"));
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
    // Shows where the run stopped: empty when the registry read fails, filled when the batch could
    // not be created.
    QString carpetaScripts;
    QString descripcion;
  };
  // The first case's lambda holds this by reference, so it has to outlive the loop.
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
       QStringLiteral("C:\\"), QStringLiteral("Permiso denegado: C:\\RegDLL.bat")},
  };
  for (const Caso& caso : casos) {
    Banco b(caso.ejecutables);
    caso.prepara(b);
    RegistraDLLs(b.c);
    EXPECT_EQ(b.c.CarpetaScripts, caso.carpetaScripts) << caso.nombre;
    EXPECT_EQ(b.LineasLog(), QStringList{kPrefijoLog + caso.descripcion}) << caso.nombre;
    EXPECT_TRUE(b.c.HayError) << caso.nombre;
    EXPECT_TRUE(b.entorno.Iniciados().empty()) << caso.nombre;
  }
}

// The start is never reached, so ending the started processes has nothing to delete and the old
// content stays.
TEST(RegistraDLLs, LoteDeSoloLecturaNoSeBorra) {
  Banco b(QStringLiteral("C:\\ZEFI\\"));
  b.entorno.PonArchivo(QStringLiteral("C:\\RegDLL.bat"), "x", false, /*soloLectura=*/true);
  RegistraDLLs(b.c);
  b.entorno.TerminaIniciados();
  EXPECT_EQ(b.entorno.Archivo(QStringLiteral("C:\\RegDLL.bat")), QByteArray("x"));
}

TEST(RegistraDLLs, FalloAlIniciarElLoteSeRegistra) {
  Banco b(QStringLiteral("C:\\ZEFI\\"));
  b.entorno.PonCarpeta(QStringLiteral("C:\\"));
  // Here the last step fails. The log takes the text of the Fallo as it is, without its number or
  // the file's path.
  b.entorno.FallaEn(QStringLiteral("IniciaOculto"), Fallo{53, QStringLiteral("sin int\u00e9rprete")});
  RegistraDLLs(b.c);
  EXPECT_EQ(b.LineasLog(), QStringList{kPrefijoLog + QStringLiteral("sin int\u00e9rprete")});
  EXPECT_TRUE(b.c.HayError);
}

}  // namespace
}  // namespace zefi
