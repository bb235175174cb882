// The two script runners with the real server object on ODBC, against the
// TDS stand-in holding both databases: what reaches the server, in which
// database, and what is logged.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/componentes_falsos.h"
#include "fakes/pantalla_falsa.h"
#include "platform/entorno_memoria.h"
#include "scripts/ejecuta_script.h"
#include "scripts/textos.h"
#include "settings/fabricas.h"
#include "settings/lotes.h"
#include "tools/tds_standin/standin.h"

namespace zefi {
namespace {

const QString kBaseDos = QStringLiteral("Vudodiziz");
const QString kBaseUno = QStringLiteral("ZEFICT");
const QString kCarpetaScripts = QStringLiteral("C:\\ZEFI\\Scripts\\");
const QString kCarpetaLog = QStringLiteral("C:\\ZEFI\\Logs\\");

// A batch as the server saw it: context, text and error number (0: none).
struct Visto {
  QString base;
  QString texto;
  int32_t error = 0;
  // Memberwise equality lets EXPECT_EQ compare whole vectors, so order, database, text and error
  // number are checked in one step.
  bool operator==(const Visto&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Visto;
// without it a failed comparison would print raw bytes.
void PrintTo(const Visto& v, std::ostream* os) {
  *os << '{' << v.base.toStdString() << ", \"" << v.texto.toStdString() << "\", " << v.error << '}';
}

// Builds expectations for batches that all succeed in one database; batches with an error are
// written out by hand.
std::vector<Visto> EnBase(const QString& base, const QStringList& textos) {
  std::vector<Visto> r;
  for (const QString& t : textos) r.push_back({base, t, 0});
  return r;
}

std::vector<Visto>& operator+=(std::vector<Visto>& a, const std::vector<Visto>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

QStringList TextosManualDos() {
  QStringList r;
  for (const QString& t :
       {ScriptFondLabores(), ScriptFondLaboresPreaprob(), ScriptPrcCesion(), ScriptFondosTarifaUnica(),
        ScriptStatusActPrincipal(), ScriptActualizacion(), ScriptActPrincipalDos()})
    r += PartePorGo(t);
  return r;
}

// Database one expects three texts; the first two are shared with database two and only the main
// one differs.
QStringList TextosManualUno() {
  QStringList r;
  for (const QString& t : {ScriptStatusActPrincipal(), ScriptActualizacion(), ScriptActPrincipalUno()})
    r += PartePorGo(t);
  return r;
}

class EjecutaOdbc : public ::testing::Test {
 protected:
  void SetUp() override {
    // The user and password set here must match those passed to Connect() below and those in the
    // two registry values.
    tds_standin::Opciones op;
    op.usuario = "sa";
    op.clave = "p4ss";
    op.basesDatos = {kBaseDos.toStdString(), kBaseUno.toStdString()};
    // A fault is keyed by a marker that the test scripts carry in a SQL comment, so one word in a
    // batch picks the answer: number, class and message. Here that is 208, class 16.
    op.fallos.push_back({"zefi_duplicado", 2627, 14, {}, -1});
    op.fallos.push_back({"zefi_no_existe", 208, 16, "Invalid object name 'zefi_no_existe'.", -1});
    // Answers that a real server gives besides one counted row and one error.
    op.fallos.push_back({.texto = "zefi_divide",
                         .numero = 8134,
                         .mensaje = "Divide by zero error encountered.",
                         .filasAntes = 3});
    // This fault and the next send the same pair of errors in opposite order. Since 547 is
    // tolerated and 208 is not, they show that the first error alone decides.
    op.fallos.push_back({.texto = "zefi_fk_y_objeto",
                         .numero = 547,
                         .mensaje = "The INSERT statement conflicted with the FOREIGN KEY constraint.",
                         .siguientes = {{208, 16, "Invalid object name 'zefi_x'."}}});
    op.fallos.push_back(
        {.texto = "zefi_objeto_y_fk",
         .numero = 208,
         .mensaje = "Invalid object name 'zefi_x'.",
         .siguientes = {{547, 16, "The INSERT statement conflicted with the FOREIGN KEY constraint."},
                        {3621, 0, "The statement has been terminated."}}});
    op.cuentas.push_back({"zefi_ninguna", 0});
    standin_ = std::make_unique<tds_standin::Servidor>(op);
    std::string error;
    ASSERT_TRUE(standin_->Inicia(&error)) << error;

    // Four fields separated by "|": server, user, password in its cifrado() form, and database.
    // The database name in the last field is how each run finds its own context.
    escena_->registro.insert(QStringLiteral("DatosServerDos"),
                             QStringLiteral("127.0.0.1|sa|cifrado(p4ss)|") + kBaseDos);
    escena_->registro.insert(QStringLiteral("DatosServerUno"),
                             QStringLiteral("127.0.0.1|sa|cifrado(p4ss)|") + kBaseUno);
    c_.lector = std::make_unique<pruebas::LectorFalso>(escena_);
    // arg() replaces only %1 with the port; the names in braces stay in the template for the
    // server object to fill from Connect().
    c_.servidor = CreaServidorOdbc(
        QStringLiteral("DRIVER={FreeTDS};SERVER={servidor};PORT=%1;UID={usuario};PWD={clave}")
            .arg(standin_->Puerto()),
        30);
    ASSERT_TRUE(
        c_.servidor->Connect(QStringLiteral("127.0.0.1"), QStringLiteral("sa"), QStringLiteral("p4ss")).ok());
    c_.CarpetaScripts = kCarpetaScripts;
    c_.CarpetaLog = kCarpetaLog;
    entorno_.PonCarpeta(kCarpetaLog);
    // The fixed clock determines both the date in the log's file name, 20131008, and the
    // "08/10/2013|15:42:43" that starts each expected entry.
    entorno_.PonAhora(QDateTime(QDate(2013, 10, 8), QTime(15, 42, 43)));
  }

  void TearDown() override {
    // The pointer is still null when SetUp() stopped before creating the server object.
    if (c_.servidor) (void)c_.servidor->DisConnect();
  }

  // Every batch but the context switches that the server object makes itself.
  std::vector<Visto> Lotes() const {
    std::vector<Visto> r;
    for (const tds_standin::Lote& l : standin_->Lotes()) {
      const QString texto = QString::fromStdString(l.texto);
      // The comparison is with the exact text and no line end, so a script batch that merely
      // contains a USE statement is still reported.
      if (texto == QStringLiteral("USE [") + kBaseDos + u']' ||
          texto == QStringLiteral("USE [") + kBaseUno + u']')
        continue;
      r.push_back({QString::fromStdString(l.baseDatos), texto, l.error.value_or(0)});
    }
    return r;
  }

  QString LogErrores() const {
    // The tests compare this with QString() when nothing should be logged; in Qt a null and an
    // empty string are equal, so an empty log would pass as well.
    return entorno_.Texto(kCarpetaLog + QStringLiteral("errLogFileBDAct2_9_6_1-20131008.txt"));
  }

  // Declaration order matters: catalogo_ is built from escena_, and c_ from entorno_, catalogo_
  // and pantalla_, so those must come first. standin_ is declared last and is therefore destroyed
  // first, after TearDown() has disconnected.
  std::shared_ptr<pruebas::Escena> escena_ = std::make_shared<pruebas::Escena>();
  Catalogo catalogo_ = pruebas::CatalogoFalso(escena_);
  EntornoMemoria entorno_;
  pruebas::PantallaFalsa pantalla_;
  Contexto c_{entorno_, catalogo_, pantalla_};
  std::unique_ptr<tds_standin::Servidor> standin_;
};

TEST_F(EjecutaOdbc, UnLoteToleradoPasaAlRespaldoYLaBaseUnoSigue) {
  // The second of three batches carries the marker for error 2627. The file is dropped at that
  // point, so "SELECT 3" must not appear among the batches.
  entorno_.PonTexto(kCarpetaScripts + kScriptDos,
                    QStringLiteral("SELECT 1\r\nGO\r\nINSERT INTO t VALUES (1) -- zefi_duplicado\r\nGO\r\n"
                                   "SELECT 3\r\n"));
  entorno_.PonTexto(kCarpetaScripts + kScriptUno,
                    QStringLiteral("SELECT 'uno'\r\ngo\r\nUPDATE u SET a = 1\r\n"));

  EjecutaScript(c_, kCarpetaScripts + kScriptDos, 2);
  // This second run uses the same connection, so it also shows that the context moves from one
  // database to the other after a fallback.
  EjecutaScript(c_, kCarpetaScripts + kScriptUno, 1);

  std::vector<Visto> esperado = {
      {kBaseDos, QStringLiteral("SELECT 1\r\n"), 0},
      {kBaseDos, QStringLiteral("INSERT INTO t VALUES (1) -- zefi_duplicado\r\n"), 2627}};
  esperado += EnBase(kBaseDos, TextosManualDos());
  esperado +=
      EnBase(kBaseUno, {QStringLiteral("SELECT 'uno'\r\n"), QStringLiteral("UPDATE u SET a = 1\r\n")});
  EXPECT_EQ(Lotes(), esperado);
  // A tolerated error leaves no trace: neither the flag nor a log entry.
  EXPECT_FALSE(c_.HayError);
  EXPECT_EQ(LogErrores(), QString());
}

TEST_F(EjecutaOdbc, OtroErrorSeAnotaConElLoteYDetieneElArchivo) {
  // The batch spans two lines and holds an accented letter, so both the line break and the
  // encoding are checked on the way to the server and in the log.
  const QString fallido = QStringLiteral("SELECT * FROM zefi_no_existe\r\nWHERE a = 'Descripci\u00f3n'\r\n");
  entorno_.PonTexto(kCarpetaScripts + kScriptDos, QStringLiteral("SELECT 1\r\nGO\r\n") + fallido +
                                                      QStringLiteral("GO\r\nSELECT 3\r\nGO\r\n"));

  EjecutaScript(c_, kCarpetaScripts + kScriptDos, 2);

  // Error 208 is not tolerated: the third batch is not sent and, unlike after 2627, none of the
  // built-in texts follow.
  const std::vector<Visto> esperado = {{kBaseDos, QStringLiteral("SELECT 1\r\n"), 0},
                                       {kBaseDos, fallido, 208}};
  EXPECT_EQ(Lotes(), esperado);
  EXPECT_TRUE(c_.HayError);
  // The batch is logged as it stands, final line end included, so the ". Descripción" part begins
  // on a new line of the log.
  EXPECT_EQ(LogErrores(),
            QStringLiteral("08/10/2013|15:42:43|Error al ejecutar el Query: ") + fallido +
                QStringLiteral(". Descripci\u00f3n del error: Invalid object name 'zefi_no_existe'.\r\n"));
  EXPECT_TRUE(pantalla_.mensajes.empty());
}

// What a real server answers besides one counted row: the triage looks only
// at the first error, and information is never a failure.
TEST_F(EjecutaOdbc, LaSeleccionDeFallosConRespuestasDeUnServidor) {
  // kSale: each batch goes through. kRespaldo: a tolerated error drops the rest of the file and
  // the built-in texts run. kAnotado: the error is logged and the run stops there.
  enum Desenlace { kSale, kRespaldo, kAnotado };
  // lote must equal one piece of PartePorGo(guion) to the last character, its final CR LF
  // included; otherwise the loop below finds no failing batch and expects all of them to succeed.
  struct Caso {
    const char* nombre;
    QString guion;
    Desenlace desenlace;
    QString lote = {};         // kRespaldo, kAnotado: the batch that failed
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
    // The cases share one fixture, so the log and this flag are reset for each; a leftover from a
    // logged case would spoil the next one.
    c_.HayError = false;
    entorno_.PonTexto(kCarpetaScripts + kScriptDos, caso.guion);
    const size_t antes = Lotes().size();

    EjecutaScript(c_, kCarpetaScripts + kScriptDos, 2);

    std::vector<Visto> vistos = Lotes();
    vistos.erase(vistos.begin(), vistos.begin() + static_cast<ptrdiff_t>(antes));
    std::vector<Visto> esperado;
    // Expected batches run up to and including the failing one. For the zefi_divide script, cut
    // into three, that gives "SELECT 1" with 0 and the division with 8134; "SELECT 3" is left out.
    for (const QString& lote : PartePorGo(caso.guion)) {
      esperado.push_back({kBaseDos, lote, lote == caso.lote ? caso.error : 0});
      if (lote == caso.lote) break;
    }
    // In the fallback case the built-in texts must follow the failed batch directly, in the same
    // database.
    if (caso.desenlace == kRespaldo) esperado += EnBase(kBaseDos, TextosManualDos());
    EXPECT_EQ(vistos, esperado);
    EXPECT_EQ(c_.HayError, caso.desenlace == kAnotado);
    EXPECT_EQ(LogErrores(), caso.desenlace != kAnotado
                                ? QString()
                                : QStringLiteral("08/10/2013|15:42:43|Error al ejecutar el Query: ") +
                                      caso.lote + QStringLiteral(". Descripci\u00f3n del error: ") +
                                      caso.descripcion + QStringLiteral("\r\n"));
  }
}

TEST_F(EjecutaOdbc, SinArchivoVanLosTextosIncorporados) {
  // No script has been written to entorno_, so both runs must take the built-in texts, and a
  // missing file counts neither as an error nor as something to log.
  EjecutaScript(c_, kCarpetaScripts + kScriptDos, 2);
  EjecutaScript(c_, kCarpetaScripts + kScriptUno, 1);

  std::vector<Visto> esperado = EnBase(kBaseDos, TextosManualDos());
  esperado += EnBase(kBaseUno, TextosManualUno());
  EXPECT_EQ(Lotes(), esperado);
  EXPECT_FALSE(c_.HayError);
  EXPECT_EQ(LogErrores(), QString());
}

}  // namespace
}  // namespace zefi
