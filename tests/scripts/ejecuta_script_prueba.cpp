// The script-file runner on the fake world: reading the file in any of its
// encodings, cutting it at GO, the batches each database receives, the
// progress bar, and which failures stop the run and what each one logs.
#include "scripts/ejecuta_script.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "fakes/mundo.h"
#include "scripts/textos.h"

namespace zefi {
namespace {

using pruebas::Mundo;
const QString kBaseDos = Mundo::kBaseDos;
const QString kBaseUno = Mundo::kBaseUno;

// The embedded texts that replace the database two script, in the order they must reach the
// server. The tests compare whole lists, so a text added, dropped or moved in the runner has to
// change here too, and with it the count of 7 used in the result cases below.
QStringList SecuenciaDos() {
  return {ScriptFondLabores(),       ScriptFondLaboresPreaprob(), ScriptPrcCesion(),
          ScriptFondosTarifaUnica(), ScriptStatusActPrincipal(),  ScriptActualizacion(),
          ScriptActPrincipalDos()};
}
// The database one counterpart: three texts, the first two shared with database two and the last
// one its own.
QStringList SecuenciaUno() {
  return {ScriptStatusActPrincipal(), ScriptActualizacion(), ScriptActPrincipalUno()};
}

// Each test gets its own world, already prepared for running scripts but with no script file in
// it. A test that places none therefore exercises the missing-file path.
class EjecutaScriptTest : public ::testing::Test {
 protected:
  QString Ruta() const { return e.c.CarpetaScripts + kScriptDos; }
  // Takes raw bytes rather than a QString, so that a test controls the encoding, the byte order
  // mark and the line ends exactly. An empty array still creates a file, which is not the same as
  // having none.
  void PonScript(const QByteArray& bytes, const QString& nombre = kScriptDos) {
    e.entorno.PonArchivo(e.c.CarpetaScripts + nombre, bytes);
  }
  EjecutaScriptTest() { e.ListoParaScripts(); }
  Mundo e;
};

// Copies the string's 16-bit units as they lie in memory, two bytes each and with no mark in
// front. The result is little-endian only on a little-endian host, which the UTF-16 cases rely on.
QByteArray Utf16LE(const QString& s) {
  return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

// One input file and the batches it must produce. Expected lines end in CR LF whatever the file
// used, because the runner puts the line ends back in that form.
struct CasoLotes {
  const char* nombre;
  QByteArray archivo;
  QStringList lotes;
};

// A line separates batches only when it is exactly GO or EXIT, in either case; a blank or a
// semicolon beside it makes it content. The separator itself is not sent, and nothing is sent
// between two adjacent separators.
TEST_F(EjecutaScriptTest, CortaElArchivoEnLotes) {
  // Blank lines do count as content: two of them between separators travel as a batch of two CR LF
  // pairs. LF ends a line only in a file with no CR at all, so in "A\nGO\nB\r\nC" the first line
  // is "A\nGO\nB" and its GO cuts nothing.
  const std::vector<CasoLotes> casos = {
      {"sin separador", "A\r\nB\r\nC", {"A\r\nB\r\nC\r\n"}},
      {"ultima linea con fin", "A\r\nGO\r\nB\r\n", {"A\r\n", "B\r\n"}},
      {"ultima linea sin fin", "A\r\nGO\r\nB", {"A\r\n", "B\r\n"}},
      {"fines de linea CR", "A\rgo\rB\r", {"A\r\n", "B\r\n"}},
      {"una sola linea", "SELECT 1", {"SELECT 1\r\n"}},
      {"minusculas y mezcla", "A\r\ngo\r\nB\r\nGo\r\nC\r\ngO\r\nD", {"A\r\n", "B\r\n", "C\r\n", "D\r\n"}},
      {"blancos y texto tras GO son contenido",
       "A\r\nGO \r\n GO\r\nGO;\r\nGO -- fin\r\nEXIT \r\nGO",
       {"A\r\nGO \r\n GO\r\nGO;\r\nGO -- fin\r\nEXIT \r\n"}},
      {"EXIT en medio no detiene", "A\r\nEXIT\r\nB\r\nexit\r\nC", {"A\r\n", "B\r\n", "C\r\n"}},
      {"GO primero y repetido", "GO\r\nA\r\nGO\r\nGO\r\nEXIT\r\nB\r\nGO", {"A\r\n", "B\r\n"}},
      {"lote de lineas en blanco", "A\r\nGO\r\n\r\n\r\nGO\r\nB", {"A\r\n", "\r\n\r\n", "B\r\n"}},
      {"solo separadores", "GO\r\nEXIT\r\n", {}},
      {"marca UTF-8",
       "\xEF\xBB\xBF"
       "A\r\nGO\r\nB",
       {"A\r\n", "B\r\n"}},
      {"solo LF, sin ningun CR", "A\nGO\nB\n\nEXIT\nC\n", {"A\r\n", "B\r\n\r\n", "C\r\n"}},
      {"con un CR el LF no corta", "A\nGO\nB\r\nC", {"A\nGO\nB\r\nC\r\n"}},
      {"UTF-8 sin marca",
       "SET @d = 'Descripci\xC3\xB3n'\nGO",
       {QStringLiteral("SET @d = 'Descripci\u00f3n'\r\n")}},
      // U+0131 (dotless i) upper-cases to "I".
      {"fuera de ASCII que en mayusculas es EXIT", "A\nex\xC4\xB1t\nB", {"A\r\n", "B\r\n"}},
      {"UTF-16 sin marca", Utf16LE(QStringLiteral("A\r\nB\r\nGO\r\nC")), {"A\r\nB\r\n", "C\r\n"}},
  };
  for (const CasoLotes& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    // A fresh world for each case, since executed batches, log entries and lookup counts would
    // otherwise add up from one case to the next.
    Mundo esc;
    esc.ListoParaScripts();
    esc.entorno.PonArchivo(esc.c.CarpetaScripts + kScriptDos, caso.archivo);
    EjecutaScript(esc.c, esc.c.CarpetaScripts + kScriptDos, 2);
    EXPECT_EQ(esc.Ejecutados(kBaseDos), caso.lotes);
    EXPECT_FALSE(esc.c.HayError);
    EXPECT_EQ(esc.LogErrores(), QString());
    // One lookup per batch.
    EXPECT_EQ(esc.escena->llamadasServidor.count(QStringLiteral("Databases")), caso.lotes.size());
  }
}

// A file that exists but is empty is an error, unlike one that is missing: the embedded sequence
// does not step in and nothing is sent. The log entry has no query text because no batch was
// collected before the read failed.
TEST_F(EjecutaScriptTest, ArchivoDeCeroBytesRegistraElFalloSinRespaldo) {
  PonScript({});
  EjecutaScript(e.c, Ruta(), 2);
  EXPECT_TRUE(e.escena->Ejecutados().isEmpty());
  EXPECT_TRUE(e.c.HayError);
  EXPECT_EQ(e.LogErrores(),
            Mundo::Entrada(QStringLiteral("Error al ejecutar el Query: . Descripci\u00f3n del error: La "
                                          "entrada pasa del final del archivo")));
}

TEST_F(EjecutaScriptTest, ArchivoAusentePasaAlRespaldoSinTocarLaBarra) {
  // A value that a run would not set by itself, so finding it unchanged shows that the fallback
  // moved nothing.
  e.pantalla.avance = 37;
  EjecutaScript(e.c, Ruta(), 2);
  EXPECT_EQ(e.Ejecutados(kBaseDos), SecuenciaDos());
  EXPECT_TRUE(e.pantalla.avances.empty());
  EXPECT_EQ(e.pantalla.avance, 37);
  // The missing file must be noticed before the attempt to open it, not through a failed open.
  EXPECT_FALSE(e.entorno.Llamadas().contains(QStringLiteral("AbreLectura ") + Ruta()));
  EXPECT_FALSE(e.c.HayError);

  // A failing fallback for database two leaves database one to run.
  e.FallaLote(QStringLiteral("INSERT INTO ACTUALIZACION"), Fallo{208, QStringLiteral("x")});
  // Only database one gets a file. HayError is already set when its run starts, and the batch must
  // go out regardless: the flag records a failure but does not block the next database.
  e.entorno.PonArchivo(e.c.CarpetaScripts + kScriptUno, "SELECT 1");
  EjecutaScript(e.c, Ruta(), 2);
  EjecutaScript(e.c, e.c.CarpetaScripts + kScriptUno, 1);
  EXPECT_TRUE(e.c.HayError);
  EXPECT_EQ(e.Ejecutados(kBaseUno), QStringList{QStringLiteral("SELECT 1\r\n")});
}

// A script that other users may change (the host tells who) is sent all
// the same; the error log says so once, and the outcome does not change.
// A missing script is not asked about.
TEST_F(EjecutaScriptTest, ScriptQueOtrosPuedenCambiarSeEjecutaConUnAviso) {
  PonScript("SELECT 1\r\nGO\r\n");
  e.entorno.PonOtrosQuePuedenCambiar(Ruta(),
                                     {QStringLiteral("Usuarios autentificados"), QStringLiteral("EQ\\ana")});
  // This path has a list of users but no file, so the second run must take the fallback without
  // adding a warning. The single expected log entry checks that.
  e.entorno.PonOtrosQuePuedenCambiar(e.c.CarpetaScripts + kScriptUno, {QStringLiteral("Todos")});
  EjecutaScript(e.c, Ruta(), 2);
  EjecutaScript(e.c, e.c.CarpetaScripts + kScriptUno, 1);
  EXPECT_EQ(e.Ejecutados(kBaseDos), QStringList{QStringLiteral("SELECT 1\r\n")});
  EXPECT_EQ(e.Ejecutados(kBaseUno), SecuenciaUno());
  EXPECT_FALSE(e.c.HayError);
  EXPECT_EQ(e.LogErrores(),
            Mundo::Entrada(QStringLiteral("Aviso: el script ") + Ruta() +
                           QStringLiteral(" lo pueden cambiar, adem\u00e1s de los administradores, "
                                          "Usuarios autentificados, EQ\\ana; se ejecut\u00f3 igual. "
                                          "LEAME.txt dice c\u00f3mo cerrarlo.")));
}

// For these error numbers the runner leaves the file and sends the whole embedded sequence from
// its first text, not from the point reached. Batches already run are not undone, nothing is
// logged, and HayError stays false.
TEST_F(EjecutaScriptTest, ErroresToleradosPasanAlRespaldoDesdeSuInicio) {
  for (int32_t numero : {4928, 2705, 2627, 547}) {
    for (int16_t selector : {2, 1}) {
      SCOPED_TRACE(testing::Message() << numero << " selector " << selector);
      Mundo esc;
      esc.ListoParaScripts();
      const QString nombre = selector == 2 ? kScriptDos : kScriptUno;
      esc.entorno.PonArchivo(esc.c.CarpetaScripts + nombre, "A1\r\nGO\r\nFALLA\r\nGO\r\nA3");
      esc.FallaLote(QStringLiteral("FALLA"), Fallo{numero, QStringLiteral("choque")});
      EjecutaScript(esc.c, esc.c.CarpetaScripts + nombre, selector);
      // FALLA is listed because the server did receive it before rejecting it. A3 is not, since
      // the rest of the file is dropped once the fallback takes over.
      QStringList esperados{QStringLiteral("A1\r\n"), QStringLiteral("FALLA\r\n")};
      esperados += selector == 2 ? SecuenciaDos() : SecuenciaUno();
      EXPECT_EQ(esc.Ejecutados(selector == 2 ? kBaseDos : kBaseUno), esperados);
      EXPECT_FALSE(esc.c.HayError);
      EXPECT_EQ(esc.LogErrores(), QString());
    }
  }
}

// Error 208 is not tolerated, so the file stops there: A3 is not sent and no embedded text
// replaces it. The log holds the failing batch on one line, with " ¶ " between its lines and
// without the final line end.
TEST_F(EjecutaScriptTest, OtroErrorRegistraElLoteYDetieneElArchivo) {
  PonScript("A1\r\nGO\r\nUPDATE X\r\nSET Y = 1\r\nGO\r\nA3");
  e.FallaLote(QStringLiteral("UPDATE X"),
              Fallo{208, QStringLiteral("El nombre de objeto 'X' no es v\u00e1lido.")});
  EjecutaScript(e.c, Ruta(), 2);
  EXPECT_EQ(e.Ejecutados(kBaseDos),
            (QStringList{QStringLiteral("A1\r\n"), QStringLiteral("UPDATE X\r\nSET Y = 1\r\n")}));
  EXPECT_TRUE(e.c.HayError);
  EXPECT_EQ(e.LogErrores(),
            Mundo::Entrada(QStringLiteral(
                "Error al ejecutar el Query: UPDATE X \u00b6 SET Y = 1. Descripci\u00f3n del error: "
                "El nombre de objeto 'X' no es v\u00e1lido.")));
}

// Whatever the encoding, a batch holding U+0000 is not sent: the server
// would run it cut at the NUL. It fails as any other batch does, naming its
// lines, and is not tolerated.
TEST_F(EjecutaScriptTest, LoteConNuloNoSeEnviaYFalla) {
  // Both positions count lines of the whole file from 1, separators included. In the UTF-8 case
  // the lines are A1, GO, SET @d and SET @e, so the batch starts at 3 and its NUL is at 4.
  struct Caso {
    const char* nombre;
    QByteArray archivo;
    int lineaDelLote;
    int lineaDelNulo;
  };
  // The explicit length is needed: built from the literal alone, the array would end at the NUL
  // and be empty.
  const QByteArray nulo("\0", 1);
  const std::vector<Caso> casos = {
      {"pagina de codigos", "A1\r\nGO\r\nUPDATE T SET C = 0" + nulo + " WHERE Id = 5\r\nGO\r\nA3", 3, 3},
      {"UTF-8", "A1\nGO\nSET @d = 'Descripci\xC3\xB3n'\nSET @e = 1" + nulo + "\nGO\nA3", 3, 4},
      {"UTF-16 con marca",
       "\xFF\xFE" + Utf16LE(QStringLiteral("A1\r\nGO\r\nX\r\nUPDATE T SET C = 0") + QChar(0) +
                             QStringLiteral("\r\nGO\r\nA3")),
       3, 4},
      // Not ASCII in its first bytes, so read in the code page: every
      // second character is a NUL.
      {"UTF-16 sin marca con acento", Utf16LE(QStringLiteral("\u00e9\r\nGO")), 1, 1},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    Mundo esc;
    esc.ListoParaScripts();
    esc.entorno.PonArchivo(esc.c.CarpetaScripts + kScriptDos, caso.archivo);
    EjecutaScript(esc.c, esc.c.CarpetaScripts + kScriptDos, 2);
    // Checks everything the scene executed, not just database two, so a cut or uncut copy holding
    // the NUL would be caught wherever it went.
    for (const QString& lote : esc.escena->Ejecutados()) EXPECT_FALSE(lote.contains(QChar(0)));
    EXPECT_EQ(esc.Ejecutados(kBaseDos),
              caso.lineaDelLote == 1 ? QStringList() : QStringList{QStringLiteral("A1\r\n")});
    EXPECT_TRUE(esc.c.HayError);
    EXPECT_EQ(esc.LogErrores(),
              Mundo::Entrada(QStringLiteral("Error al ejecutar el Query: . Descripci\u00f3n del error: El lote "
                                            "que empieza en la l\u00ednea %1 contiene un car\u00e1cter nulo "
                                            "(U+0000) en la l\u00ednea %2: no se env\u00eda, porque el "
                                            "servidor lo cortar\u00eda all\u00ed.")
                                 .arg(caso.lineaDelLote)
                                 .arg(caso.lineaDelNulo)));
  }
}

// Failures that come from finding the connection data or the database rather than from the SQL.
// They are logged in the same form as a failing batch, stop the run and do not bring in the
// embedded texts.
TEST_F(EjecutaScriptTest, FallosDeRegistroYDeBaseSeRegistran) {
  struct Caso {
    const char* nombre;
    std::function<void(Mundo&)> prepara;
    const char* descripcion;
  };
  const std::vector<Caso> casos = {
      {"registro con menos de cuatro campos",
       [](Mundo& s) {
         // Two fields where the runner needs four; the database name is the fourth, as in
         // "SRV|sa|p|" followed by the name.
         s.escena->registro.insert(QStringLiteral("DatosServerDos"), QStringLiteral("SRV|sa"));
       },
       "El sub\u00edndice est\u00e1 fuera del intervalo"},
      {"lectura del registro",
       [](Mundo& s) {
         s.escena->falloLecturaDe.insert(QStringLiteral("DatosServerDos"),
                                         Fallo{5002, QStringLiteral("sin registro")});
       },
       "sin registro"},
      {"base inexistente", [](Mundo& s) { s.escena->basesDatos.clear(); },
       "No se encontr\u00f3 la base de datos 'Vudodiziz'"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    Mundo esc;
    esc.ListoParaScripts();
    // The leading GO closes an empty batch, which must not trigger a lookup. The only batch that
    // can reach the server is SELECT 1.
    esc.entorno.PonArchivo(esc.c.CarpetaScripts + kScriptDos, "GO\r\nSELECT 1\r\nGO");
    caso.prepara(esc);
    EjecutaScript(esc.c, esc.c.CarpetaScripts + kScriptDos, 2);
    EXPECT_TRUE(esc.escena->Ejecutados().isEmpty());
    EXPECT_TRUE(esc.c.HayError);
    // The lookup of a missing database fails with a batch already collected.
    const QString lote = esc.escena->basesDatos.isEmpty() ? QStringLiteral("SELECT 1") : QString();
    // The registry failures log an empty query, which shows that the registry is read before any
    // batch has been collected. The description is a narrow literal holding accented characters,
    // hence the conversion from UTF-8.
    EXPECT_EQ(esc.LogErrores(), Mundo::Entrada(QStringLiteral("Error al ejecutar el Query: ") + lote +
                                               QStringLiteral(". Descripci\u00f3n del error: ") +
                                               QString::fromUtf8(caso.descripcion)));
  }
}

// With a packet of 1 byte the server takes 65,536 bytes: 32,768 characters.
TEST_F(EjecutaScriptTest, LoteMasLargoDeLoQueAceptaElServidorFallaAntesDeReunirse) {
  const QByteArray cabe(32766, 'x');  // with its CR LF, exactly the limit
  struct Caso {
    const char* nombre;
    QByteArray archivo;
    QStringList lotes;
    int lineaDelLote;  // 0: no failure
  };
  const std::vector<Caso> casos = {
      {"justo en el limite",
       "A\r\nGO\r\n" + cabe + "\r\nGO\r\nB",
       {"A\r\n", QString::fromLatin1(cabe) + "\r\n", "B\r\n"},
       0},
      {"justo en el limite, separador al final", cabe + "\nEXIT", {QString::fromLatin1(cabe) + "\r\n"}, 0},
      {"un caracter de mas", "A\r\nGO\r\n" + cabe + "x\r\nGO\r\nB", {"A\r\n"}, 3},
      {"muchas lineas",
       "A\nGO\n\n" + QByteArray(3000, 'y').append('\n').repeated(11) + "GO\nB",
       {"A\r\n"},
       3},
      {"una linea enorme sin fin", "A\r\nGO\r\nGO\r\n" + QByteArray(10'000'000, 'z'), {"A\r\n"}, 4},
      {"tras un separador",
       "A\r\n" + QByteArray(32760, 'w') + "\r\nEXIT\r\n" + cabe + "xx\r\nGO\r\nB",
       {"A\r\n" + QString(32760, u'w') + "\r\n"},
       4},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    Mundo esc;
    esc.ListoParaScripts();
    // The limit is 65,536 times the packet size, so the smallest packet keeps the test files
    // short.
    esc.escena->tamPaquete = 1;
    esc.entorno.PonArchivo(esc.c.CarpetaScripts + kScriptDos, caso.archivo);
    EjecutaScript(esc.c, esc.c.CarpetaScripts + kScriptDos, 2);
    EXPECT_EQ(esc.Ejecutados(kBaseDos), caso.lotes);
    // An oversized batch sets the error flag and stops the file, so B is absent from those cases,
    // while batches sent before it remain.
    EXPECT_EQ(esc.c.HayError, caso.lineaDelLote != 0);
    if (caso.lineaDelLote == 0) {
      EXPECT_EQ(esc.LogErrores(), QString());
      continue;
    }
    // Not the batch itself: the line number finds it.
    EXPECT_EQ(
        esc.LogErrores(),
        Mundo::Entrada(QStringLiteral("Error al ejecutar el Query: . Descripci\u00f3n del error: El lote "
                                      "que empieza en la l\u00ednea %1 pasa de 65536 bytes, el m\u00e1ximo "
                                      "que acepta SQL Server (65536 veces el tama\u00f1o de paquete de "
                                      "red, 1 bytes). Div\u00eddalo con l\u00edneas GO.")
                           .arg(caso.lineaDelLote)));
  }
}

// 22 bytes; the counts after each step are 6, 10, 12, 14, 14 characters.
const QByteArray kTresLotes = "AAAA\r\nGO\r\nBBBB\r\nGO\r\nCC";

// The total is 22 bytes with line ends, but the running count leaves line ends out, so the bar
// finishes at 32 and not at 50: 14 × 50 / 22 = 31.8. The count also runs one line ahead: the first
// step already includes AAAA and GO, 6 characters, giving 13.6 and so 14.
TEST_F(EjecutaScriptTest, AvanceDeLaBaseDos) {
  PonScript(kTresLotes);
  EjecutaScript(e.c, Ruta(), 2);
  EXPECT_EQ(e.pantalla.avances, (std::vector<float>{1, 14, 23, 27, 32, 32}));
  // Events are processed before every bar move after the first.
  EXPECT_EQ(e.pantalla.eventos.count(QStringLiteral("ProcesaEventos")), 5);
  // Index 0 is the first bar move, so the first event processing comes right after it.
  EXPECT_EQ(e.pantalla.eventos.indexOf(QStringLiteral("ProcesaEventos")), 1);
}

// Database one fills the second half of the bar. Each step makes two moves, first the bare advance
// and then the same value plus 50, so the bar goes 14, 64, 23, 73 and so on. The test fixes that
// sequence as it is.
TEST_F(EjecutaScriptTest, AvanceDeLaBaseUnoEmpiezaEnCincuenta) {
  e.pantalla.avance = 50;
  e.entorno.PonArchivo(e.c.CarpetaScripts + kScriptUno, kTresLotes);
  EjecutaScript(e.c, e.c.CarpetaScripts + kScriptUno, 1);
  EXPECT_EQ(e.pantalla.avances, (std::vector<float>{50, 14, 64, 23, 73, 27, 77, 32, 82, 32, 82}));
}

// A host that reports a length past 4 GiB for every file.
class EntornoGrande : public EntornoMemoria {
 public:
  // The low 32 bits of this length are 20, close to the real size of the test file. A length cut
  // to 32 bits would therefore look plausible and push the bar well past 1, for instance 10 × 50 /
  // 20 = 25, instead of going unnoticed.
  Resultado<int64_t> LongitudArchivo(const QString&) override { return int64_t{4294967296} + 20; }
};

// Builds the context by hand because the host has to be EntornoGrande. The context is declared
// after the objects passed to it, so it is destroyed before them.
TEST(EjecutaScriptGrande, ArchivoDeMasDeDosGiBNoDesbordaLaBarra) {
  auto escena = std::make_shared<pruebas::Escena>();
  escena->registro.insert(QStringLiteral("DatosServerDos"), QStringLiteral("SRV|sa|p|") + kBaseDos);
  escena->basesDatos = {kBaseDos};
  Catalogo catalogo = pruebas::CatalogoFalso(escena);
  EntornoGrande entorno;
  pruebas::PantallaFalsa pantalla;
  Bitacora bitacora;
  Contexto c(entorno, bitacora, catalogo, pantalla);
  // The server and the registry reader have to be in place before the run: one receives the
  // batches and the other supplies the connection data.
  c.servidor = std::move(catalogo.Crea<ServidorSql>(clases::kServidorSql).valor());
  c.lector = std::move(catalogo.Crea<LectorRegistro>(clases::kLectorRegistro).valor());
  entorno.PonArchivo(QStringLiteral("C:\\") + kScriptDos, "AAAAAAAAAA\r\nGO\r\nB");
  EjecutaScript(c, QStringLiteral("C:\\") + kScriptDos, 2);
  EXPECT_EQ(escena->Ejecutados().size(), 2);
  // Ten characters of four GiB: the bar stays at its first step.
  EXPECT_EQ(pantalla.avances, (std::vector<float>{1, 1, 1, 1}));
  EXPECT_TRUE(pantalla.mensajes.empty());
  EXPECT_FALSE(c.HayError);
}

// The advance is leido × span / total, rounded with halves going to the even number, then kept
// between 1 and span. So 12.5 gives 12, 37.5 gives 38 and 13.5 gives 14, while 0.5 rounds to 0 and
// is raised to 1. A total of zero or less gives 1 without dividing.
TEST_F(EjecutaScriptTest, CalculaAvance) {
  struct Caso {
    int32_t total, leido;
    int16_t span, esperado;
  };
  // The 16-bit check comes before the cap at span: 300 of 100 gives 150, which fits and is lowered
  // to 50, but 40,000 of 1 with span 1 does not fit and is reported, although the cap would have
  // made it 1.
  const std::vector<Caso> casos = {
      {100, 25, 50, 12},
      {100, 75, 50, 38},
      {100, 27, 50, 14},
      {100, 1, 50, 1},
      {100, 0, 50, 1},
      {100, 300, 50, 50},
      {0, 999, 50, 1},
      {-7, 3, 50, 1},
      {100, -40, 50, 1},
      {22, 14, 50, 32},
      {65534, 65533, 32767, 32766},
      {32767, 32767, 32767, 32767},
      {1, 40000, 1, 0},
      {65534, 65535, 32767, 0},  // 32767.5 goes to the even 32768: no longer 16-bit
      {1, std::numeric_limits<int32_t>::max(), 50, 0},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(testing::Message() << caso.total << " " << caso.leido << " " << caso.span);
    // The world is shared by all the cases here, so the message of an earlier overflow would be
    // counted again.
    e.pantalla.mensajes.clear();
    EXPECT_EQ(CalculaAvance(e.c, caso.total, caso.leido, caso.span), caso.esperado);
    // Since ordinary results start at 1, a return of 0 can only mean overflow, and it comes with
    // exactly one message to the user.
    if (caso.esperado == 0) {
      // An assertion that ends the test, because the next checks index the first message.
      ASSERT_EQ(e.pantalla.mensajes.size(), 1u);
      EXPECT_EQ(e.pantalla.mensajes[0].texto, QStringLiteral("Desbordamiento"));
      EXPECT_EQ(e.pantalla.mensajes[0].icono, Icono::Informacion);
    } else {
      EXPECT_TRUE(e.pantalla.mensajes.empty());
    }
  }
}

// Hidden files and folders count as absent, the same as a path with nothing in it.
TEST_F(EjecutaScriptTest, ExisteArchivoSoloParaArchivosNormales) {
  e.entorno.PonArchivo(QStringLiteral("C:\\normal.sql"), "x");
  e.entorno.PonArchivo(QStringLiteral("C:\\oculto.sql"), "x", /*oculto=*/true);
  e.entorno.PonCarpeta(QStringLiteral("C:\\carpeta"));
  EXPECT_TRUE(ExisteArchivo(e.c, QStringLiteral("C:\\normal.sql")));
  EXPECT_FALSE(ExisteArchivo(e.c, QStringLiteral("C:\\oculto.sql")));
  EXPECT_FALSE(ExisteArchivo(e.c, QStringLiteral("C:\\carpeta")));
  EXPECT_FALSE(ExisteArchivo(e.c, QStringLiteral("C:\\falta.sql")));
}

}  // namespace
}  // namespace zefi

namespace zefi {
namespace {

// What the runner records for the unattended JSON: where the database's
// SQL came from, how many texts it handed over (the failing one included),
// and the failing batch's place in its file or embedded sequence with the
// logged error's number.
struct CasoResultado {
  const char* nombre;
  std::optional<QByteArray> archivo;  // nothing: no file
  // Pairs of a fragment and the error that the server gives to a batch containing it.
  std::vector<std::pair<QString, Fallo>> fallos;
  bool incluido;
  // The error number that made the run leave the file for the embedded texts; empty when the file
  // was missing, even though incluido is then true as well.
  std::optional<int32_t> tolerado;
  int lotes;
  // Counted from 1 in batches, not in lines. It can exceed lotes, as with the NUL in the third
  // batch: two were handed over and the third failed.
  std::optional<int> loteFallido;
  std::optional<int32_t> error;
};

// A tolerated error is not a failure of the run: with A rejected by 2627, B is skipped and seven
// embedded texts follow, so lotes is 1 + 7 while loteFallido and error stay empty.
TEST(ResultadoDeBase, LoQueCadaCorridaRegistra) {
  const Fallo f208{208, QStringLiteral("Invalid object name")};
  const Fallo f2627{2627, QStringLiteral("duplicate")};
  const std::vector<CasoResultado> casos = {
      {"archivo sin fallos", "A\r\nGO\r\nB\r\nGO\r\nC", {}, false, std::nullopt, 3, std::nullopt, std::nullopt},
      {"falla el segundo lote", "A\r\nGO\r\nB\r\nGO\r\nC", {{QStringLiteral("B"), f208}}, false, std::nullopt, 2, 2,
       208},
      // Refused before it is sent: not counted, but it is the failing batch.
      {"un NUL en el tercer lote", QByteArray("A\r\nGO\r\nB\r\nGO\r\nC\0D", 17), {}, false, std::nullopt, 2, 3,
       errores::kArgumentoNoValido},
      {"sin archivo: el incluido", std::nullopt, {}, true, std::nullopt, 7, std::nullopt, std::nullopt},
      {"sin archivo, falla el tercer texto incluido", std::nullopt,
       {{QStringLiteral("COTCPRCCESION"), f208}}, true, std::nullopt, 3, 3, 208},
      {"tolerado: el incluido toma la base", "A\r\nGO\r\nB", {{QStringLiteral("A\r\n"), f2627}}, true, 2627, 1 + 7,
       std::nullopt, std::nullopt},
  };
  for (const CasoResultado& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    pruebas::Mundo m;
    m.ListoParaScripts();
    if (caso.archivo) m.entorno.PonArchivo(m.c.CarpetaScripts + kScriptDos, *caso.archivo);
    for (const auto& [trozo, fallo] : caso.fallos) m.FallaLote(trozo, fallo);
    EjecutaScript(m.c, m.c.CarpetaScripts + kScriptDos, 2);
    const Contexto::ResultadoBase& r = m.c.ResultadoDos;
    EXPECT_TRUE(r.empezada);
    EXPECT_EQ(r.incluido, caso.incluido);
    EXPECT_EQ(r.tolerado, caso.tolerado);
    EXPECT_EQ(r.lotes, caso.lotes);
    EXPECT_EQ(r.loteFallido, caso.loteFallido);
    EXPECT_EQ(r.error, caso.error);
    // A run with selector 2 must leave the other database's record as not started.
    EXPECT_FALSE(m.c.ResultadoUno.empezada);
  }
}

}  // namespace
}  // namespace zefi
