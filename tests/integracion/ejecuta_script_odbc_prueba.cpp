// The two script runners with the real server object on ODBC, against the
// TDS stand-in holding both databases: what reaches the server, in which
// database, and what is logged.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/componentes_falsos.h"
#include "fakes/entorno_memoria.h"
#include "fakes/pantalla_falsa.h"
#include "platform/entorno_anfitrion.h"
#include "platform/errores.h"
#include "scripts/ejecuta_script.h"
#include "scripts/textos.h"
#include "settings/fabricas.h"
#include "settings/lotes.h"
#include "testbed/tds_standin/standin.h"

namespace zefi {
namespace {

// Scripts run with 2 as the last argument of EjecutaScript are expected in this database, and
// those run with 1 in kBaseUno. The test server is started with both names.
const QString kBaseDos = QStringLiteral("Vudodiziz");
const QString kBaseUno = QStringLiteral("ZEFICT");
// File names are appended directly to both folders, so each must keep its final backslash. The
// on-disk fixture uses the same Windows paths and maps drive C: to a temporary folder.
const QString kCarpetaScripts = QStringLiteral("C:\\ZEFI\\Scripts\\");
const QString kCarpetaLog = QStringLiteral("C:\\ZEFI\\Logs\\");

// A batch as the server saw it: context, text and error number (0: none).
struct Visto {
  QString base;
  QString texto;
  int32_t error = 0;
  // All three fields take part, so comparing two vectors of Visto checks the order, the database,
  // the exact text with its line ends, and the error together.
  bool operator==(const Visto&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Visto.
// Without it a failed comparison would print raw bytes.
void PrintTo(const Visto& v, std::ostream* os) {
  *os << '{' << v.base.toStdString() << ", \"" << v.texto.toStdString() << "\", " << v.error << '}';
}

// Each batch gets error 0, so a batch that is expected to fail has to be written out by hand with
// its number.
std::vector<Visto> EnBase(const QString& base, const QStringList& textos) {
  std::vector<Visto> r;
  for (const QString& t : textos) r.push_back({base, t, 0});
  return r;
}

std::vector<Visto>& operator+=(std::vector<Visto>& a, const std::vector<Visto>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The built-in scripts for database two, in the order the server must receive them. They are the
// expectation both when the script file does not exist and when a tolerated error sends the runner
// to its fallback. The cutting is done by PartePorGo itself, so these lists check order and
// destination, not where the cuts fall.
QStringList TextosManualDos() {
  QStringList r;
  for (const QString& t :
       {ScriptFondLabores(), ScriptFondLaboresPreaprob(), ScriptPrcCesion(), ScriptFondosTarifaUnica(),
        ScriptStatusActPrincipal(), ScriptActualizacion(), ScriptActPrincipalDos()})
    r += PartePorGo(t);
  return r;
}

// Database one shares the status and update scripts with database two but ends with its own main
// script, and has none of the four that come first there.
QStringList TextosManualUno() {
  QStringList r;
  for (const QString& t : {ScriptStatusActPrincipal(), ScriptActualizacion(), ScriptActPrincipalUno()})
    r += PartePorGo(t);
  return r;
}

// Joins a real ODBC server object to an in-process TDS server, while files, clock, registry and
// screen are fakes. A test puts script texts in entorno_, runs EjecutaScript on c_, and then
// compares Lotes(), HayError and the log.
class EjecutaOdbc : public ::testing::Test {
 protected:
  // Connection string template; a test may add attributes.
  virtual QString Plantilla() const {
    // Only the port is filled in here; the names in braces stay in the template handed to
    // CreaServidorOdbc. The port comes from standin_, so the server must be running before this is
    // called.
    return QStringLiteral("DRIVER={FreeTDS};SERVER={servidor};PORT=%1;UID={usuario};PWD={clave}")
        .arg(standin_->Puerto());
  }

  void SetUp() override {
    // The user and password must match those given to Connect below, or the login and with it the
    // whole fixture fails.
    tds_standin::Opciones op;
    op.usuario = "sa";
    op.clave = "p4ss";
    op.basesDatos = {kBaseDos.toStdString(), kBaseUno.toStdString()};
    // A fault is tied to a marker text: a batch that contains it is answered with that error.
    // Scripts can therefore carry the marker in a trailing SQL comment, as in "INSERT INTO t
    // VALUES (1) -- zefi_duplicado", which gets 2627.
    op.fallos.push_back({"zefi_duplicado", 2627, 14, {}, -1});
    op.fallos.push_back({"zefi_no_existe", 208, 16, "Invalid object name 'zefi_no_existe'.", -1});
    // Answers that a real server gives besides one counted row and one error.
    op.fallos.push_back({.texto = "zefi_divide",
                         .numero = 8134,
                         .mensaje = "Divide by zero error encountered.",
                         .filasAntes = 3});
    // This fault and the next send the same two errors in opposite order. With 547 first the
    // runner must fall back to the built-in scripts; with 208 first it must log and stop.
    op.fallos.push_back({.texto = "zefi_fk_y_objeto",
                         .numero = 547,
                         .mensaje = "The INSERT statement conflicted with the FOREIGN KEY constraint.",
                         .siguientes = {{208, 16, "Invalid object name 'zefi_x'."}}});
    // The closing 3621 has class 0, so it is information: the logged description is expected to
    // hold the first two messages and not this one.
    op.fallos.push_back(
        {.texto = "zefi_objeto_y_fk",
         .numero = 208,
         .mensaje = "Invalid object name 'zefi_x'.",
         .siguientes = {{547, 16, "The INSERT statement conflicted with the FOREIGN KEY constraint."},
                        {3621, 0, "The statement has been terminated."}}});
    // A batch with this marker reports zero affected rows, which must count as success.
    op.cuentas.push_back({"zefi_ninguna", 0});
    standin_ = std::make_unique<tds_standin::Servidor>(op);
    std::string error;
    ASSERT_TRUE(standin_->Inicia(&error)) << error;

    escena_->registro.insert(QStringLiteral("DatosServerDos"),
                             QStringLiteral("127.0.0.1|sa|cifrado(p4ss)|") + kBaseDos);
    escena_->registro.insert(QStringLiteral("DatosServerUno"),
                             QStringLiteral("127.0.0.1|sa|cifrado(p4ss)|") + kBaseUno);
    c_.lector = std::make_unique<pruebas::LectorFalso>(escena_);
    c_.servidor = CreaServidorOdbc(Plantilla(), 30);
    // The runners are given a server that is already connected. A fatal failure in SetUp also
    // keeps the test body from running.
    ASSERT_TRUE(
        c_.servidor->Connect(QStringLiteral("127.0.0.1"), QStringLiteral("sa"), QStringLiteral("p4ss")).ok());
    c_.CarpetaScripts = kCarpetaScripts;
    c_.CarpetaLog = kCarpetaLog;
    entorno_.PonCarpeta(kCarpetaLog);
    // The fixed clock makes the log predictable: the file name ends in 20131008 and each entry
    // starts with 08/10/2013|15:42:43.
    entorno_.PonAhora(QDateTime(QDate(2013, 10, 8), QTime(15, 42, 43)));
  }

  // GoogleTest calls this even when SetUp stopped early, hence the null check. Disconnecting here
  // closes the client side before the members, and with them the test server, are destroyed.
  void TearDown() override {
    if (c_.servidor) (void)c_.servidor->DisConnect();
  }

  // Every batch but the context switches that the server object makes itself.
  std::vector<Visto> Lotes() const {
    // The list covers everything since the server started, so a test that runs several scripts
    // notes the size beforehand and drops that many from the front. Only the two exact USE texts
    // are skipped; any other USE in a script would still show up.
    std::vector<Visto> r;
    for (const tds_standin::Lote& l : standin_->Lotes()) {
      const QString texto = QString::fromStdString(l.texto);
      if (texto == QStringLiteral("USE [") + kBaseDos + u']' ||
          texto == QStringLiteral("USE [") + kBaseUno + u']')
        continue;
      r.push_back({QString::fromStdString(l.baseDatos), texto, l.error.value_or(0)});
    }
    return r;
  }

  // The tests compare this with an empty string to show that nothing was logged.
  QString LogErrores() const {
    return entorno_.Texto(kCarpetaLog + QStringLiteral("errLogFileBDAct2_9_6_1-20131008.txt"));
  }

  // Declaration order matters from here on: catalogo_ is built from escena_, and c_ from the four
  // members just above it.
  std::shared_ptr<pruebas::Escena> escena_ = std::make_shared<pruebas::Escena>();
  Catalogo catalogo_ = pruebas::CatalogoFalso(escena_);
  EntornoMemoria entorno_;
  Bitacora bitacora_;
  pruebas::PantallaFalsa pantalla_;
  Contexto c_{entorno_, bitacora_, catalogo_, pantalla_};
  std::unique_ptr<tds_standin::Servidor> standin_;
};

// The second batch fails with 2627, which is tolerated: the rest of the file is dropped and the
// built-in scripts for database two run in its place. Database one then runs from its own file as
// usual, and no error is flagged or logged. Its lower-case "go" must separate batches too.
TEST_F(EjecutaOdbc, UnLoteToleradoPasaAlRespaldoYLaBaseUnoSigue) {
  entorno_.PonTexto(kCarpetaScripts + kScriptDos,
                    QStringLiteral("SELECT 1\r\nGO\r\nINSERT INTO t VALUES (1) -- zefi_duplicado\r\nGO\r\n"
                                   "SELECT 3\r\n"));
  entorno_.PonTexto(kCarpetaScripts + kScriptUno,
                    QStringLiteral("SELECT 'uno'\r\ngo\r\nUPDATE u SET a = 1\r\n"));

  EjecutaScript(c_, kCarpetaScripts + kScriptDos, 2);
  EjecutaScript(c_, kCarpetaScripts + kScriptUno, 1);

  // "SELECT 3" is absent on purpose, since the file is abandoned at the failed batch.
  std::vector<Visto> esperado = {
      {kBaseDos, QStringLiteral("SELECT 1\r\n"), 0},
      {kBaseDos, QStringLiteral("INSERT INTO t VALUES (1) -- zefi_duplicado\r\n"), 2627}};
  esperado += EnBase(kBaseDos, TextosManualDos());
  esperado +=
      EnBase(kBaseUno, {QStringLiteral("SELECT 'uno'\r\n"), QStringLiteral("UPDATE u SET a = 1\r\n")});
  EXPECT_EQ(Lotes(), esperado);
  EXPECT_FALSE(c_.HayError);
  EXPECT_EQ(LogErrores(), QString());
}

// A batch as its log entry shows it: its lines joined by " ¶ ".
QString EnUnaLineaDeLog(QString lote) {
  // The last CR LF is removed first so that no mark trails the entry: "A\r\nB\r\n" becomes "A ¶
  // B".
  if (lote.endsWith(QStringLiteral("\r\n"))) lote.chop(2);
  return lote.replace(QStringLiteral("\r\n"), QStringLiteral(" \u00b6 "));
}

// Error 208 is not tolerated, so neither "SELECT 3" nor the built-in scripts may reach the server.
// The failure shows only in HayError and the log, with no message on the screen.
TEST_F(EjecutaOdbc, OtroErrorSeAnotaConElLoteYDetieneElArchivo) {
  const QString fallido = QStringLiteral("SELECT * FROM zefi_no_existe\r\nWHERE a = 'Descripci\u00f3n'\r\n");
  entorno_.PonTexto(kCarpetaScripts + kScriptDos, QStringLiteral("SELECT 1\r\nGO\r\n") + fallido +
                                                      QStringLiteral("GO\r\nSELECT 3\r\nGO\r\n"));

  EjecutaScript(c_, kCarpetaScripts + kScriptDos, 2);

  const std::vector<Visto> esperado = {{kBaseDos, QStringLiteral("SELECT 1\r\n"), 0},
                                       {kBaseDos, fallido, 208}};
  EXPECT_EQ(Lotes(), esperado);
  EXPECT_TRUE(c_.HayError);
  EXPECT_EQ(
      LogErrores(),
      QStringLiteral("08/10/2013|15:42:43|Error al ejecutar el Query: SELECT * FROM zefi_no_existe \u00b6 "
                     "WHERE a = 'Descripci\u00f3n'. Descripci\u00f3n del error: Invalid object name "
                     "'zefi_no_existe'.\r\n"));
  EXPECT_TRUE(pantalla_.mensajes.empty());
}

// What a real server answers besides one counted row: the triage looks only
// at the first error, and information is never a failure.
TEST_F(EjecutaOdbc, LaSeleccionDeFallosConRespuestasDeUnServidor) {
  // kSale: every batch goes through. kRespaldo: the first error is tolerated and the built-in
  // scripts follow. kAnotado: the error is logged and the file stops.
  enum Desenlace { kSale, kRespaldo, kAnotado };
  struct Caso {
    const char* nombre;
    QString guion;
    Desenlace desenlace;
    // Must equal one batch of guion exactly as PartePorGo cuts it, final CR LF included, because
    // the loop below finds the failing batch by comparing texts.
    QString lote = {};         // kRespaldo, kAnotado: the batch that failed
    // RAISERROR with a message text and no number of its own reports 50000; with class 16 it is an
    // error, while classes 0 and 10 are only messages.
    int32_t error = 0;         // the first error that the server sent for it
    QString descripcion = {};  // kAnotado
  } casos[] = {
      {"un cambio que no cuenta filas",
       QStringLiteral("UPDATE t SET a = 1 WHERE 1 = 0 -- zefi_ninguna\r\nGO\r\nDELETE FROM t\r\n"), kSale},
      {"sin filas y luego un error tolerado",
       QStringLiteral(
           "UPDATE t SET a = 1 -- zefi_ninguna\r\n;INSERT INTO t VALUES (1) -- zefi_duplicado\r\n"),
       kRespaldo,
       QStringLiteral(
           "UPDATE t SET a = 1 -- zefi_ninguna\r\n;INSERT INTO t VALUES (1) -- zefi_duplicado\r\n"),
       2627},
      {"un error tras filas de un resultado",
       QStringLiteral("SELECT 1\r\nGO\r\nSELECT 1 / (3 - n) FROM t -- zefi_divide\r\nGO\r\nSELECT 3\r\n"),
       kAnotado, QStringLiteral("SELECT 1 / (3 - n) FROM t -- zefi_divide\r\n"), 8134,
       QStringLiteral("Divide by zero error encountered.")},
      {"mensajes de clase 0 y 10 alrededor de un lote que sale",
       QStringLiteral("PRINT 'empieza';\r\nUPDATE t SET a = 1;\r\nRAISERROR('Actualizado', 10, 1);\r\nGO\r\n"
                      "RAISERROR('solo aviso', 0, 1)\r\n"),
       kSale},
      {"un error de usuario 50000",
       QStringLiteral(
           "PRINT 'empieza';\r\nRAISERROR('Falta la tabla FONDLABORES', 16, 1);\r\nGO\r\nSELECT 2\r\n"),
       kAnotado, QStringLiteral("PRINT 'empieza';\r\nRAISERROR('Falta la tabla FONDLABORES', 16, 1);\r\n"),
       50000, QStringLiteral("Falta la tabla FONDLABORES")},
      {"un error de usuario antes de uno tolerado",
       QStringLiteral("RAISERROR('Primero', 16, 1);\r\nINSERT INTO t VALUES (1) -- zefi_duplicado\r\n"),
       kAnotado,
       QStringLiteral("RAISERROR('Primero', 16, 1);\r\nINSERT INTO t VALUES (1) -- zefi_duplicado\r\n"),
       50000, QStringLiteral("Primero")},
      {"dos errores, el primero tolerado", QStringLiteral("INSERT INTO u VALUES (9) -- zefi_fk_y_objeto\r\n"),
       kRespaldo, QStringLiteral("INSERT INTO u VALUES (9) -- zefi_fk_y_objeto\r\n"), 547},
      {"dos errores, el primero no tolerado",
       QStringLiteral("INSERT INTO u VALUES (9) -- zefi_objeto_y_fk\r\n"), kAnotado,
       QStringLiteral("INSERT INTO u VALUES (9) -- zefi_objeto_y_fk\r\n"), 208,
       QStringLiteral("Invalid object name 'zefi_x'. The INSERT statement conflicted with the FOREIGN KEY "
                      "constraint.")},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    (void)entorno_.BorraArchivo(kCarpetaLog + QStringLiteral("errLogFileBDAct2_9_6_1-20131008.txt"));
    // All cases share one context, so a flag left by an earlier case would spoil the check of the
    // next.
    c_.HayError = false;
    entorno_.PonTexto(kCarpetaScripts + kScriptDos, caso.guion);
    const size_t antes = Lotes().size();

    EjecutaScript(c_, kCarpetaScripts + kScriptDos, 2);

    std::vector<Visto> vistos = Lotes();
    vistos.erase(vistos.begin(), vistos.begin() + static_cast<ptrdiff_t>(antes));
    std::vector<Visto> esperado;
    // Expects every batch up to and including the failing one. In the division case that is
    // "SELECT 1" with 0 and the division with 8134; the break leaves out "SELECT 3". For kSale,
    // lote is empty and matches no batch, so the whole script is expected.
    for (const QString& lote : PartePorGo(caso.guion)) {
      esperado.push_back({kBaseDos, lote, lote == caso.lote ? caso.error : 0});
      if (lote == caso.lote) break;
    }
    if (caso.desenlace == kRespaldo) esperado += EnBase(kBaseDos, TextosManualDos());
    EXPECT_EQ(vistos, esperado);
    EXPECT_EQ(c_.HayError, caso.desenlace == kAnotado);
    // When the server sent two errors, descripcion holds both messages joined by a space, although
    // only the first decided the outcome.
    EXPECT_EQ(LogErrores(), caso.desenlace != kAnotado
                                ? QString()
                                : QStringLiteral("08/10/2013|15:42:43|Error al ejecutar el Query: ") +
                                      EnUnaLineaDeLog(caso.lote) +
                                      QStringLiteral(". Descripci\u00f3n del error: ") + caso.descripcion +
                                      QStringLiteral("\r\n"));
  }
}

// No script is put in entorno_, so both runs find no file. That is a normal case: the built-in
// scripts are sent, and nothing is flagged or logged.
TEST_F(EjecutaOdbc, SinArchivoVanLosTextosIncorporados) {
  EjecutaScript(c_, kCarpetaScripts + kScriptDos, 2);
  EjecutaScript(c_, kCarpetaScripts + kScriptUno, 1);

  std::vector<Visto> esperado = EnBase(kBaseDos, TextosManualDos());
  esperado += EnBase(kBaseUno, TextosManualUno());
  EXPECT_EQ(Lotes(), esperado);
  EXPECT_FALSE(c_.HayError);
  EXPECT_EQ(LogErrores(), QString());
}

// The same runner on the POSIX host: script files on a real drive folder,
// as editors and checkouts leave them.
class EjecutaOdbcEnDisco : public EjecutaOdbc {
 protected:
  void SetUp() override {
    EjecutaOdbc::SetUp();
    ASSERT_TRUE(raiz_.isValid());
    // Hands the connected server to the context that works on the disk. From here d_ owns it,
    // which is why this fixture's TearDown disconnects through d_ and not c_.
    c_.servidor.swap(d_.servidor);
    d_.lector = std::move(c_.lector);
    d_.CarpetaScripts = kCarpetaScripts;
    d_.CarpetaLog = kCarpetaLog;
  }

  void TearDown() override {
    if (d_.servidor) (void)d_.servidor->DisConnect();
  }

  // Builds a drive C: out of a link: unidades/c: points to the folder c, so C:\ZEFI\Scripts\x is
  // <raiz>/c/ZEFI/Scripts/x. It is static because it runs as a member initializer and needs
  // nothing but the root path.
  static std::unique_ptr<Entorno> Anfitrion(const QString& raiz) {
    QDir().mkpath(raiz + QStringLiteral("/c/ZEFI/Scripts"));
    QDir().mkpath(raiz + QStringLiteral("/c/ZEFI/Logs"));
    QDir().mkpath(raiz + QStringLiteral("/unidades"));
    QFile::link(raiz + QStringLiteral("/c"), raiz + QStringLiteral("/unidades/c:"));
    Ajustes a;
    a.carpetaUnidades = raiz + QStringLiteral("/unidades");
    a.codigoPagina = "windows-1252";
    return CreaEntornoAnfitrion(a);
  }

  // Truncating matters because one test writes several forms to the same file, and a shorter one
  // must not keep the tail of a longer one. The file is closed on return, so the bytes are on disk
  // before the runner reads them.
  void PonScript(const QByteArray& bytes) {
    QFile f(raiz_.path() + QStringLiteral("/c/ZEFI/Scripts/") + kScriptDos);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
  }

  // Runs the file for database two; the batches the server saw meanwhile.
  std::vector<Visto> Ejecuta() {
    const size_t antes = Lotes().size();
    EjecutaScript(d_, kCarpetaScripts + kScriptDos, 2);
    std::vector<Visto> r = Lotes();
    r.erase(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(antes));
    return r;
  }

  // The error log as the host wrote it (its name carries today's date).
  QString LogErroresDisco() const {
    // This host uses the real clock, so the file is found by its prefix. All matches are joined,
    // and with no log file the result is empty.
    QString texto;
    const QDir logs(raiz_.path() + QStringLiteral("/c/ZEFI/Logs"));
    for (const QString& nombre : logs.entryList({QStringLiteral("errLogFile*")}, QDir::Files)) {
      QFile f(logs.filePath(nombre));
      if (f.open(QIODevice::ReadOnly)) texto += CodigoPagina().Decodifica(f.readAll());
    }
    return texto;
  }

  // The order of these three members is required: anfitrion_ needs the path of raiz_, and d_ needs
  // the object in anfitrion_. Being declared first, raiz_ is also destroyed last, so the folder
  // outlives its users.
  QTemporaryDir raiz_;
  std::unique_ptr<Entorno> anfitrion_ = Anfitrion(raiz_.path());
  Contexto d_{*anfitrion_, bitacora_, catalogo_, pantalla_};
};

// Gives the code units without a byte-order mark; callers add one when they want it. utf16() is in
// host order, so on a little-endian machine "S" is 53 00, and swapping each pair gives 00 53. A
// surrogate pair is swapped as two separate units.
QByteArray Utf16(const QString& s, bool bigEndian) {
  QByteArray b(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
  if (bigEndian)
    for (qsizetype i = 0; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
  return b;
}

// One script, saved as today's editors and checkouts save it: every form
// gives the server the same batches, accents intact, "EXIT" as a separator.
TEST_F(EjecutaOdbcEnDisco, CadaCodificacionYFinDeLineaDaLosMismosLotes) {
  const QString script = QStringLiteral(
      "UPDATE FONDLABORES SET Descripcion = 'Descripci\u00f3n \u20ac'\r\nGO\r\n"
      "SELECT 2\r\n\r\nSELECT 3\r\nexit\r\nSELECT 'a\u00f1o'\r\nSELECT 4\r\ngo\r\n");
  // The expected text has CR LF for every form, so files with bare LF must have their line ends
  // converted before sending. The blank line inside the second batch has to survive.
  const std::vector<Visto> esperado =
      EnBase(kBaseDos, {QStringLiteral("UPDATE FONDLABORES SET Descripcion = 'Descripci\u00f3n \u20ac'\r\n"),
                        QStringLiteral("SELECT 2\r\n\r\nSELECT 3\r\n"),
                        QStringLiteral("SELECT 'a\u00f1o'\r\nSELECT 4\r\n")});
  QString lf = script;
  lf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  const QByteArray utf8 = script.toUtf8();
  const QByteArray utf8Lf = lf.toUtf8();
  const QByteArray marca8("\xEF\xBB\xBF");
  const QByteArray marcaLe("\xFF\xFE", 2);
  const QByteArray marcaBe("\xFE\xFF", 2);
  const struct {
    const char* nombre;
    QByteArray bytes;
  } formas[] = {
      {"Windows-1252, CR LF", CodigoPagina().Codifica(script)},
      {"Windows-1252, LF", CodigoPagina().Codifica(lf)},
      {"UTF-8 sin marca, CR LF", utf8},
      {"UTF-8 sin marca, LF", utf8Lf},
      {"UTF-8 con marca, CR LF", marca8 + utf8},
      {"UTF-8 con marca, LF", marca8 + utf8Lf},
      {"UTF-16 LE, CR LF", marcaLe + Utf16(script, false)},
      {"UTF-16 LE, LF", marcaLe + Utf16(lf, false)},
      {"UTF-16 BE, CR LF", marcaBe + Utf16(script, true)},
      {"UTF-16 BE, LF", marcaBe + Utf16(lf, true)},
  };
  // HayError is not reset between forms because none may set it. The single log check after the
  // loop covers all ten.
  for (const auto& forma : formas) {
    SCOPED_TRACE(forma.nombre);
    PonScript(forma.bytes);
    EXPECT_EQ(Ejecuta(), esperado);
    EXPECT_FALSE(d_.HayError);
  }
  EXPECT_EQ(LogErroresDisco(), QString());
}

// A failed batch of a few megabytes goes into its error-log line whole and
// on one line, as a short one does, although the line is written in
// pieces: its lines are of an odd length, so that their CR LF and their
// surrogate pairs fall at every place of a piece.
TEST_F(EjecutaOdbcEnDisco, UnLoteFallidoGrandeQuedaEnteroEnUnaLineaDelLog) {
  QString lote;
  for (int i = 0; i < 80000; ++i) {
    QString linea = QStringLiteral("INSERT INTO t VALUES ('a\u00f1o \U0001F600', %1)").arg(i, 8, 10, QChar(u'0'));
    // The line is 41 UTF-16 units long, 43 with its CR LF, so nothing is added as it stands. The
    // check keeps the length odd if the wording changes.
    if (linea.size() % 2 == 0) linea += u' ';  // odd with its CR LF
    lote += linea + QStringLiteral("\r\n");
  }
  // The marker sits in the last line, with no separator before it, so all 80,000 inserts belong to
  // the failed batch: 80,000 × 43 + 30 = 3,440,030 characters.
  lote += QStringLiteral("SELECT * FROM zefi_no_existe\r\n");
  PonScript((lote + QStringLiteral("GO\r\nSELECT 3\r\n")).toUtf8());

  EXPECT_EQ(Ejecuta(), (std::vector<Visto>{{kBaseDos, lote, 208}}));
  EXPECT_TRUE(d_.HayError);
  const QString log = LogErroresDisco();
  // The log is written in Windows-1252, which has no emoji. Encoding and decoding the expected
  // text puts it through the same substitution as the log.
  const QString esperado = CodigoPagina().Decodifica(CodigoPagina().Codifica(
      QStringLiteral("|Error al ejecutar el Query: ") + EnUnaLineaDeLog(lote) +
      QStringLiteral(". Descripci\u00f3n del error: Invalid object name 'zefi_no_existe'.\r\n")));
  ASSERT_GT(lote.size(), 3'000'000);
  EXPECT_TRUE(log.endsWith(esperado));
  // Before it only the date and the time: one entry, one line.
  const QString cabeza = log.first(log.size() - esperado.size());
  // esperado already starts with the bar before "Error", so the one bar left is that between date
  // and time.
  EXPECT_EQ(cabeza.count(u'|'), 1) << cabeza.toStdString();
  EXPECT_EQ(log.count(QStringLiteral("\r\n")), 1);
  // With one CR LF counted above, a single LF in all proves that no bare LF slipped into the
  // entry.
  EXPECT_EQ(log.count(u'\n'), 1);
}

// Windows-1252 bytes 0x80 to 0x9F reach the server as Windows reads them,
// the five unassigned ones as the control characters of the same number.
TEST_F(EjecutaOdbcEnDisco, Cp1252Altos80a9FLleganConSuSentido) {
  QByteArray altos;
  for (int i = 0x80; i <= 0x9F; ++i) altos += static_cast<char>(i);
  // A byte such as 0x80 right after an ASCII quote cannot be UTF-8, so this file only makes sense
  // in the code page.
  PonScript("SELECT '" + altos + "'\nGO\n");
  // Indexed by byte minus 0x80: the first entry is the euro sign for 0x80, the last is U+0178 for
  // 0x9F. 0x81, 0x8D, 0x8F, 0x90 and 0x9D map to themselves.
  static const char16_t tabla[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                     0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  EXPECT_EQ(Ejecuta(), EnBase(kBaseDos, {QStringLiteral("SELECT '") + QString::fromUtf16(tabla, 32) +
                                         QStringLiteral("'\r\n")}));
  EXPECT_FALSE(d_.HayError);
}

// ASCII text in UTF-16 without a byte-order mark is read as UTF-16 of its
// byte order, not as one-letter batches cut at every NUL.
TEST_F(EjecutaOdbcEnDisco, Utf16SinMarcaDaLosMismosLotes) {
  const QString script = QStringLiteral("UPDATE ACTPRINCIPAL SET Status = 0 WHERE CODIGO = 5\r\nGO\r\nSELECT 2\r\n");
  QString lf = script;
  lf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  const std::vector<Visto> esperado = EnBase(
      kBaseDos, {QStringLiteral("UPDATE ACTPRINCIPAL SET Status = 0 WHERE CODIGO = 5\r\n"), QStringLiteral("SELECT 2\r\n")});
  // Both byte orders are tried with both line ends, four files in all, and each must give the same
  // two batches.
  for (bool bigEndian : {false, true}) {
    for (const QString& texto : {script, lf}) {
      SCOPED_TRACE(testing::Message() << (bigEndian ? "BE" : "LE") << (texto == lf ? ", LF" : ", CR LF"));
      PonScript(Utf16(texto, bigEndian));
      EXPECT_EQ(Ejecuta(), esperado);
      EXPECT_FALSE(d_.HayError);
    }
  }
  EXPECT_EQ(LogErroresDisco(), QString());
}

// FreeTDS ends a statement at a NUL although it is given the length: the
// batch holding one is refused before it reaches the driver, and the file
// stops there as after any failed batch.
TEST_F(EjecutaOdbcEnDisco, LoteConNuloNoLlegaAlServidor) {
  // The explicit length is needed: built from the literal alone, the array would end at the NUL
  // and be empty.
  const QByteArray nulo("\0", 1);
  const struct {
    const char* nombre;
    QByteArray bytes;
  } formas[] = {
      {"Windows-1252", "SELECT 1\r\nGO\r\nUPDATE ACTPRINCIPAL SET Status = 0" + nulo +
                           " WHERE CODIGO = 5\r\nGO\r\nSELECT 3\r\n"},
      {"UTF-16 con marca", QByteArray("\xFF\xFE", 2) +
                               Utf16(QStringLiteral("SELECT 1\r\nGO\r\nUPDATE ACTPRINCIPAL SET Status = 0") +
                                         QChar(0) + QStringLiteral(" WHERE CODIGO = 5\r\nGO\r\nSELECT 3\r\n"),
                                     false)},
  };
  for (const auto& forma : formas) {
    SCOPED_TRACE(forma.nombre);
    // Each form must start without a log, because the check at the end accepts exactly one entry.
    for (const QString& nombre : QDir(raiz_.path() + QStringLiteral("/c/ZEFI/Logs")).entryList(QDir::Files))
      QFile::remove(raiz_.path() + QStringLiteral("/c/ZEFI/Logs/") + nombre);
    d_.HayError = false;
    PonScript(forma.bytes);
    // The first batch has already run when the second is refused; "SELECT 3" must not follow.
    EXPECT_EQ(Ejecuta(), EnBase(kBaseDos, {QStringLiteral("SELECT 1\r\n")}));
    EXPECT_TRUE(d_.HayError);
    const QString log = LogErroresDisco();
    // The query part of the entry is empty, as the batch itself is not quoted. Both line numbers
    // are 3 because the UPDATE follows "SELECT 1" and "GO" and the NUL is on its first line.
    EXPECT_TRUE(log.endsWith(QStringLiteral(
        "|Error al ejecutar el Query: . Descripci\u00f3n del error: El lote que empieza en la l\u00ednea 3 "
        "contiene un car\u00e1cter nulo (U+0000) en la l\u00ednea 3: no se env\u00eda, porque el servidor "
        "lo cortar\u00eda all\u00ed.\r\n")))
        << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("\r\n")), 1);
  }
}

// The server object refuses such a text itself, whoever hands it over.
TEST_F(EjecutaOdbc, UnTextoConNuloNoSeEnvia) {
  // Goes straight to the database object, without a file or the runner, so the refusal seen here
  // is the server object's own.
  auto bases = c_.servidor->Databases();
  ASSERT_TRUE(bases.ok());
  auto bd = bases.valor()->Item(kBaseDos);
  ASSERT_TRUE(bd.ok());
  const size_t antes = Lotes().size();
  const Estado e =
      bd.valor()->ExecuteImmediate(QStringLiteral("UPDATE t SET a = 0") + QChar(0) + QStringLiteral(" WHERE b = 5"), 0);
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.fallo().numero, errores::kArgumentoNoValido);
  EXPECT_EQ(Lotes().size(), antes);
}

// The extra byte leaves half a code unit at the end. The whole file is refused before anything is
// sent, so even the complete "SELECT 1" at its start does not run.
TEST_F(EjecutaOdbcEnDisco, Utf16DeLongitudImparNoEjecutaNada) {
  PonScript(QByteArray("\xFF\xFE", 2) + Utf16(QStringLiteral("SELECT 1\r\nGO\r\nSELECT 2\r\n"), false) + 'x');
  EXPECT_EQ(Ejecuta(), std::vector<Visto>{});
  EXPECT_TRUE(d_.HayError);
  const QString log = LogErroresDisco();
  EXPECT_TRUE(log.contains(QStringLiteral(
      "|Error al ejecutar el Query: . Descripci\u00f3n del error: La entrada pasa del final del archivo: el "
      "archivo est\u00e1 en UTF-16")))
      << log.toStdString();
  EXPECT_EQ(log.count(QStringLiteral("\r\n")), 1);
}

// The packet size is what the connection negotiated: SQL Server's default,
// or what the connection string asked for.
class EjecutaOdbcPaquete8192 : public EjecutaOdbc {
 protected:
  // SetUp of the base fixture calls this through the virtual function, so the connection is
  // already opened with the larger packet.
  QString Plantilla() const override { return EjecutaOdbc::Plantilla() + QStringLiteral(";PacketSize=8192"); }
};

TEST_F(EjecutaOdbc, ElPaqueteDeRedEsElNegociado) { EXPECT_EQ(c_.servidor->NetPacketSize(), 4096); }

TEST_F(EjecutaOdbcPaquete8192, ElPaqueteDeRedEsElNegociado) {
  EXPECT_EQ(c_.servidor->NetPacketSize(), 8192);
  (void)c_.servidor->DisConnect();
  EXPECT_EQ(c_.servidor->NetPacketSize(), 4096);  // no connection: the default
}

// The real server object, reporting a packet of 16 bytes so that a batch of
// 1 MiB is already too long and the test needs no 256 MiB file.
class ServidorPaqueteChico : public ServidorSql {
 public:
  // Takes ownership of the real server and forwards every call to it except NetPacketSize.
  explicit ServidorPaqueteChico(std::unique_ptr<ServidorSql> real) : real_(std::move(real)) {}
  Estado Connect(const QString& s, const QString& u, const QString& p) override {
    return real_->Connect(s, u, p);
  }
  Resultado<std::unique_ptr<BasesDatos>> Databases() override { return real_->Databases(); }
  Estado DisConnect() override { return real_->DisConnect(); }
  // SQL Server accepts batches of up to 65,536 packets, so 16 bytes gives a limit of 1,048,576
  // bytes, or 524,288 UTF-16 characters.
  int32_t NetPacketSize() override { return 16; }

 private:
  std::unique_ptr<ServidorSql> real_;
};

TEST_F(EjecutaOdbcEnDisco, LoteMasLargoDeLoQueAceptaElServidorNoSeEnvia) {
  // Wraps the server that is already connected; the constructor takes it over before the wrapper
  // is stored in the same pointer.
  d_.servidor = std::make_unique<ServidorPaqueteChico>(std::move(d_.servidor));
  // 524,288 characters fit; the second batch (lines 3 to 7) is longer.
  const QByteArray linea = QByteArray(200'000, 'x') + '\n';
  // Five lines of 200,000 characters and their line ends make just over 1,000,000 characters,
  // about 2,000,000 bytes in UTF-16 and nearly twice the limit.
  PonScript("SELECT 1\nGO\n" + linea.repeated(5) + "GO\nSELECT 3\n");
  // As with other failed batches, what came before has run and what comes after is not sent.
  EXPECT_EQ(Ejecuta(), EnBase(kBaseDos, {QStringLiteral("SELECT 1\r\n")}));
  EXPECT_TRUE(d_.HayError);
  const QString log = LogErroresDisco();
  EXPECT_TRUE(log.endsWith(QStringLiteral(
      "|Error al ejecutar el Query: . Descripci\u00f3n del error: El lote que empieza en la l\u00ednea 3 "
      "pasa de "
      "1048576 bytes, el m\u00e1ximo que acepta SQL Server (65536 veces el tama\u00f1o de paquete de red, 16 "
      "bytes). Div\u00eddalo con l\u00edneas GO.\r\n")))
      << log.left(300).toStdString();
  EXPECT_EQ(log.count(QStringLiteral("\r\n")), 1);
}

}  // namespace
}  // namespace zefi
