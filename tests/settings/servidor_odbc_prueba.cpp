// The server object through unixODBC and FreeTDS, against the TDS stand-in
// on loopback and, when ZEFI_PRUEBA_MSSQL gives a connection string
// (DRIVER=...;SERVER=...;UID=...;PWD=...), against a real SQL Server: the
// same tests run on both, the ones that need the stand-in's record skip
// there.
#include <gtest/gtest.h>

#include <QProcessEnvironment>
#include <QRegularExpression>

#include <chrono>
#include <functional>
#include <thread>
#include <utility>

#include "fakes/componentes_falsos.h"
#include "fakes/entorno_memoria.h"
#include "fakes/pantalla_falsa.h"
#include "platform/errores.h"
#include "settings/fabricas.h"
#include "settings/registros.h"
#include "settings/servidor_odbc.h"
#include "settings/verificaciones.h"
#include "testbed/tds_standin/standin.h"

namespace zefi {
namespace {

// The connection string template that reaches `standin` through FreeTDS.
QString PlantillaDe(const tds_standin::Servidor& standin) {
  return QStringLiteral("DRIVER={FreeTDS};SERVER={servidor};PORT=%1;UID={usuario};PWD={clave}")
      .arg(standin.Puerto());
}

// The euro sign lies outside Latin-1, so a conversion through that character set would lose it
// even if the accents survived.
const QString kAcentos = QStringLiteral("Descripci\u00f3n \u00f1 \u20ac");

// Texts that fail with a given number on a real server (on the tables that
// Prepara creates) and that the stand-in is told to fail the same way.
struct Provocado {
  int32_t numero;
  QString sql;
};
// Tests pick entries by position: [2] is the duplicate key 2627 and [3] the foreign key 547, so a
// new entry belongs at the end. 2627 relies on the row with id 1 that Prepara inserts, and 547 on
// there being no row 999.
const Provocado kProvocados[] = {
    {4928, QStringLiteral("ALTER TABLE zefi_prueba_a ALTER COLUMN calc BIGINT")},
    {2705, QStringLiteral("ALTER TABLE zefi_prueba_a ADD id INT")},
    {2627, QStringLiteral("INSERT INTO zefi_prueba_a (id) VALUES (1)")},
    {547, QStringLiteral("INSERT INTO zefi_prueba_b (a_id) VALUES (999)")},
    {208, QStringLiteral("SELECT * FROM zefi_prueba_no_existe")},
};

// Where a test runs and with what login. Tests take names from here instead of writing them out,
// so that one body fits both servers.
struct Destino {
  QString plantilla, servidor, usuario, clave;
  QString base;      // a database the server holds, where the tables live
  QString otraBase;  // another one
  bool real = false;
};

// The fields of a real server's connection string become the placeholders.
std::optional<Destino> DestinoReal() {
  // An unset or empty variable gives nullopt, which SetUp turns into a skip, not a failure.
  const QString cadena = QProcessEnvironment::systemEnvironment().value(QStringLiteral("ZEFI_PRUEBA_MSSQL"));
  if (cadena.isEmpty()) return std::nullopt;
  Destino d;
  d.real = true;
  d.base = QStringLiteral("tempdb");
  d.otraBase = QStringLiteral("master");
  QStringList partes;
  for (const QString& parte : cadena.split(u';', Qt::SkipEmptyParts)) {
    // Upper case lets "Pwd=" or "uid=" be recognised as well.
    const QString clave = parte.section(u'=', 0, 0).trimmed().toUpper();
    // Everything after the first equals sign is the value: "PWD=a=b" gives "a=b".
    QString valor = parte.section(u'=', 1);
    // Connect takes the bare value, so the braces that quote it in the connection string come off
    // here.
    if (valor.startsWith(u'{') && valor.endsWith(u'}')) valor = valor.mid(1, valor.size() - 2);
    if (clave == QStringLiteral("SERVER")) {
      d.servidor = valor;
      partes << QStringLiteral("SERVER={servidor}");
    } else if (clave == QStringLiteral("UID")) {
      d.usuario = valor;
      partes << QStringLiteral("UID={usuario}");
    } else if (clave == QStringLiteral("PWD")) {
      d.clave = valor;
      partes << QStringLiteral("PWD={clave}");
    } else {
      // Other parts, such as the driver, stay as given and in their place.
      partes << parte;
    }
  }
  d.plantilla = partes.join(u';');
  return d;
}

class ServidorOdbcPrueba : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      std::optional<Destino> d = DestinoReal();
      // TearDown runs after a skip too. It does nothing then, because destino_ has not been filled
      // and servidor_ is null.
      if (!d) GTEST_SKIP() << "ZEFI_PRUEBA_MSSQL no dado";
      destino_ = *d;
      servidor_ = CreaServidorOdbc(destino_.plantilla, 30);
      // Prepara sends its batches through servidor_, so the connection must be open before it.
      ASSERT_TRUE(Conecta().ok());
      Prepara();
      return;
    }
    tds_standin::Opciones op;
    op.usuario = "sa";
    op.clave = "p4ss";
    // The bracket in the last name is there for the test of identifier quoting.
    op.basesDatos = {"Vudodiziz", "ZEFICT", "Raro]Nombre"};
    op.cortes = {"zefi_corta"};
    for (const Provocado& p : kProvocados) op.fallos.push_back({p.sql.toStdString(), p.numero, 16, {}, -1});
    standin_ = std::make_unique<tds_standin::Servidor>(op);
    std::string error;
    ASSERT_TRUE(standin_->Inicia(&error)) << error;
    destino_.plantilla = PlantillaDe(*standin_);
    destino_.servidor = QStringLiteral("127.0.0.1");
    destino_.usuario = QStringLiteral("sa");
    destino_.clave = QStringLiteral("p4ss");
    destino_.base = QStringLiteral("Vudodiziz");
    destino_.otraBase = QStringLiteral("ZEFICT");
    servidor_ = CreaServidorOdbc(destino_.plantilla, 30);
    ASSERT_TRUE(Conecta().ok());
  }

  void TearDown() override {
    if (destino_.real && servidor_)
      (void)Ejecuta(destino_.base,
                    QStringLiteral("IF OBJECT_ID('zefi_prueba_b') IS NOT NULL DROP TABLE zefi_prueba_b\r\n"
                                   "IF OBJECT_ID('zefi_prueba_a') IS NOT NULL DROP TABLE zefi_prueba_a"));
  }

  Estado Conecta() { return servidor_->Connect(destino_.servidor, destino_.usuario, destino_.clave); }

  void Prepara() {
    // Tables left by a run that never reached its end would make CREATE TABLE fail, so they are
    // dropped first.
    TearDown();
    Estado e =
        Ejecuta(destino_.base,
                QStringLiteral("CREATE TABLE zefi_prueba_a (id INT PRIMARY KEY, calc AS id * 2)\r\nGO\r\n"
                               "CREATE TABLE zefi_prueba_b (a_id INT REFERENCES zefi_prueba_a (id))\r\nGO\r\n"
                               "INSERT INTO zefi_prueba_a (id) VALUES (1)\r\n"));
    ASSERT_TRUE(e.ok()) << e.fallo().descripcion.toStdString();
  }

  Resultado<std::unique_ptr<BaseDatos>> Item(const QString& nombre) {
    // The collection is destroyed on return while the database taken from it goes on being used,
    // so a BaseDatos must not depend on its BasesDatos staying alive.
    Resultado<std::unique_ptr<BasesDatos>> bases = servidor_->Databases();
    if (!bases) return bases.estado();
    return bases.valor()->Item(nombre);
  }

  Estado Ejecuta(const QString& base, const QString& texto) {
    // The lookup runs on each call, so a batch starts in `base` even if an earlier text moved the
    // connection elsewhere.
    Resultado<std::unique_ptr<BaseDatos>> b = Item(base);
    if (!b) return b.estado();
    return b.valor()->ExecuteImmediate(texto, 0);
  }

  // Batches the stand-in received, from the `desde`-th on.
  std::vector<tds_standin::Lote> Lotes(size_t desde = 0) const {
    // The record is copied once, so both iterators belong to the same vector. The min keeps the
    // start within it when `desde` is past the end, and the result is then empty.
    std::vector<tds_standin::Lote> l = standin_->Lotes();
    return {l.begin() + static_cast<ptrdiff_t>(std::min(desde, l.size())), l.end()};
  }

  Destino destino_;
  std::unique_ptr<tds_standin::Servidor> standin_;
  std::unique_ptr<ServidorSql> servidor_;
};

// A macro and not a function, because GTEST_SKIP returns from the function it stands in. It has to
// come before any use of standin_, which is null on a real server.
#define SOLO_STANDIN() \
  if (destino_.real) GTEST_SKIP() << "necesita lo que registra el sustituto"

TEST_P(ServidorOdbcPrueba, ItemDaLaBaseYFallaCon21776SiNoExiste) {
  Resultado<std::unique_ptr<BaseDatos>> b = Item(destino_.otraBase);
  ASSERT_TRUE(b.ok()) << b.fallo().descripcion.toStdString();
  // Only the letters are compared, not their case.
  EXPECT_EQ(b.valor()->Name().toLower(), destino_.otraBase.toLower());

  const QString falta = QStringLiteral("zefi_no_existe_x");
  Resultado<std::unique_ptr<BaseDatos>> f = Item(falta);
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(f.fallo().numero, kBaseDatosNoEncontrada);
  EXPECT_TRUE(f.fallo().descripcion.contains(falta)) << f.fallo().descripcion.toStdString();
  // The connection goes on after the failed lookup.
  EXPECT_TRUE(Ejecuta(destino_.base, QStringLiteral("SELECT 1")).ok());
}

TEST_P(ServidorOdbcPrueba, ElNombreLlegaSoloComoIdentificador) {
  SOLO_STANDIN();
  // Batches recorded before this point are left out, so the checks below count from here.
  const size_t antes = standin_->Lotes().size();
  Resultado<std::unique_ptr<BaseDatos>> b = Item(QStringLiteral("Raro]Nombre"));
  ASSERT_TRUE(b.ok()) << b.fallo().descripcion.toStdString();
  Resultado<std::unique_ptr<BaseDatos>> malo = Item(QStringLiteral("x]; DROP TABLE t; --"));
  ASSERT_FALSE(malo.ok());
  EXPECT_EQ(malo.fallo().numero, kBaseDatosNoEncontrada);
  const auto lotes = Lotes(antes);
  ASSERT_EQ(lotes.size(), 2u);
  // Inside brackets a closing bracket is doubled: Raro]Nombre becomes [Raro]]Nombre].
  EXPECT_EQ(lotes[0].texto, "USE [Raro]]Nombre]");
  // The whole text stays one identifier, so the server just looks for a database with that odd
  // name. It answers 911, which the caller sees as kBaseDatosNoEncontrada.
  EXPECT_EQ(lotes[1].texto, "USE [x]]; DROP TABLE t; --]");
  EXPECT_EQ(lotes[1].error, 911);
}

TEST_P(ServidorOdbcPrueba, CadaNumeroDelServidorLlegaComoNumeroDelFallo) {
  for (const Provocado& p : kProvocados) {
    Estado e = Ejecuta(destino_.base, p.sql);
    ASSERT_FALSE(e.ok()) << p.numero;
    EXPECT_EQ(e.fallo().numero, p.numero) << e.fallo().descripcion.toStdString();
    EXPECT_FALSE(e.fallo().descripcion.isEmpty());
    // ODBC drivers put their names in brackets before a message. The description must come without
    // those prefixes.
    EXPECT_FALSE(e.fallo().descripcion.contains(u'[')) << e.fallo().descripcion.toStdString();
    EXPECT_FALSE(e.fallo().descripcion.contains(QStringLiteral("terminated"))) << "3621 is information";
  }
}

TEST_P(ServidorOdbcPrueba, UnErrorEnUnaSentenciaPosteriorSeVe) {
  // Before the failing statement: a row count (the error comes only when the
  // driver is asked for more results), a message, a statement without count.
  for (const QString& antes : {QStringLiteral("INSERT INTO zefi_prueba_a (id) VALUES (2);\r\n"),
                               QStringLiteral("PRINT 'hola';\r\n"), QStringLiteral("DECLARE @x INT;\r\n"),
                               QStringLiteral("UPDATE zefi_prueba_a SET id = id;\r\nDECLARE @y INT;\r\n")}) {
    // On a real server the row with id 2 goes in during the first round and stays, since the later
    // 547 undoes only its own statement. It is inserted in that round alone, so no duplicate key
    // gets in the way.
    Estado e = Ejecuta(destino_.base, antes + kProvocados[3].sql);
    ASSERT_FALSE(e.ok()) << antes.toStdString();
    EXPECT_EQ(e.fallo().numero, 547) << antes.toStdString();
    if (!destino_.real) {
      EXPECT_EQ(Lotes().back().error, 547);
    }
  }
}

TEST_P(ServidorOdbcPrueba, ExecuteImmediateCortaEnGoYParaEnElPrimerFallo) {
  SOLO_STANDIN();
  // This lookup makes the base current, so the one after the count sends no USE. Otherwise a USE
  // would head the list of texts below.
  ASSERT_TRUE(Item(destino_.base).ok());
  const size_t antes = standin_->Lotes().size();
  Resultado<std::unique_ptr<BaseDatos>> b = Item(destino_.base);
  ASSERT_TRUE(b.ok());
  // "GO " with a blank and lower-case "go" both cut. The part between them is only a line break
  // and is not sent. The third batch fails with 2627, so SELECT 'nunca' never leaves. Each batch
  // keeps the line break before its GO.
  Estado e = b.valor()->ExecuteImmediate(
      QStringLiteral("UPDATE t SET x = 1\r\nGO \r\n\r\ngo\r\nDELETE FROM t\r\nGO\r\n") + kProvocados[2].sql +
          QStringLiteral("\r\nGO\r\nSELECT 'nunca'\r\nGO"),
      0);
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.fallo().numero, 2627);
  std::vector<std::string> textos;
  for (const auto& l : Lotes(antes)) textos.push_back(l.texto);
  EXPECT_EQ(textos, (std::vector<std::string>{"UPDATE t SET x = 1\r\n", "DELETE FROM t\r\n",
                                              kProvocados[2].sql.toStdString() + "\r\n"}));
  for (const auto& l : Lotes(antes)) EXPECT_EQ(l.baseDatos, destino_.base.toStdString());
}

TEST_P(ServidorOdbcPrueba, LosAcentosLleganIntactos) {
  // The server itself compares the literal with the same text built from the codes 243, 241 and
  // 8364. If a character changed on the way, RAISERROR fires and the batch fails.
  const QString sql = QStringLiteral("IF N'") + kAcentos +
                      QStringLiteral(
                          "' <> N'Descripci' + NCHAR(243) + N'n ' + NCHAR(241) + N' ' + NCHAR(8364) "
                          "RAISERROR('acentos alterados', 16, 1)");
  ASSERT_TRUE(Ejecuta(destino_.base, sql).ok());
  if (!destino_.real) {
    EXPECT_EQ(QString::fromStdString(Lotes().back().texto), sql);
  }
}

TEST_P(ServidorOdbcPrueba, UnaBusquedaPorLoteEnRegimen) {
  SOLO_STANDIN();
  // The first use may need a USE; after it the connection is already in the base.
  ASSERT_TRUE(Ejecuta(destino_.base, QStringLiteral("SELECT 1")).ok());
  const size_t antes = standin_->Lotes().size();
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(Ejecuta(destino_.base, QStringLiteral("UPDATE t SET x = %1").arg(i)).ok());
  // Three lookups and three updates leave three batches: a lookup of the current database sends
  // nothing.
  EXPECT_EQ(Lotes(antes).size(), 3u);

  // A USE inside a text moves the connection; the next lookup moves it back.
  ASSERT_TRUE(Ejecuta(destino_.base, QStringLiteral("USE [ZEFICT]")).ok());
  ASSERT_TRUE(Ejecuta(destino_.base, QStringLiteral("DELETE FROM t")).ok());
  EXPECT_EQ(Lotes().back().baseDatos, destino_.base.toStdString());

  // A database taken earlier runs in its own context after another was taken.
  Resultado<std::unique_ptr<BaseDatos>> uno = Item(destino_.base);
  ASSERT_TRUE(uno.ok());
  ASSERT_TRUE(Item(destino_.otraBase).ok());
  ASSERT_TRUE(uno.valor()->ExecuteImmediate(QStringLiteral("UPDATE t SET y = 2"), 0).ok());
  EXPECT_EQ(Lotes().back().baseDatos, destino_.base.toStdString());
}

TEST_P(ServidorOdbcPrueba, DesconectarCierraYSoloUnaVez) {
  Resultado<std::unique_ptr<BaseDatos>> b = Item(destino_.base);
  ASSERT_TRUE(b.ok());
  // A second Connect on a connected object is refused, and the open connection can still be closed
  // normally after it.
  EXPECT_FALSE(Conecta().ok()) << "one connection per object";
  EXPECT_TRUE(servidor_->DisConnect().ok());
  // Closing again is not an error, so callers need not keep track of whether they already did.
  EXPECT_TRUE(servidor_->DisConnect().ok());
  EXPECT_FALSE(servidor_->Databases().ok());
  // `b` was taken before the close and outlives the connection. Using it must give a failure, not
  // reach for a closed handle.
  Estado e = b.valor()->ExecuteImmediate(QStringLiteral("SELECT 1"), 0);
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.fallo().numero, errores::kErrorOdbc);
  EXPECT_TRUE(CreaServidorOdbc(destino_.plantilla, 30)->DisConnect().ok()) << "never connected";
  // TearDown drops the tables through servidor_, so on a real server it needs a connected object
  // again.
  servidor_ = CreaServidorOdbc(destino_.plantilla, 30);  // for TearDown
  ASSERT_TRUE(Conecta().ok());
}

TEST_P(ServidorOdbcPrueba, UnaConexionCortadaFallaDelLadoDelControlador) {
  SOLO_STANDIN();
  // The second round starts from the connection that the first left cut. It has to fail the same
  // way, be it at the lookup or at the batch.
  for (int vez = 0; vez < 2; ++vez) {
    Estado e = Ejecuta(destino_.base, QStringLiteral("SELECT zefi_corta"));
    ASSERT_FALSE(e.ok()) << vez;
    // No server message arrives with the cut, so there is no server number to give and the general
    // ODBC one stands in for it.
    EXPECT_EQ(e.fallo().numero, errores::kErrorOdbc) << e.fallo().descripcion.toStdString();
  }
}

TEST_P(ServidorOdbcPrueba, UnaClaveEquivocadaDa18456SinMostrarLaClave) {
  // A separate object, because servidor_ is already connected and would refuse a second Connect
  // before trying the password.
  auto otro = CreaServidorOdbc(destino_.plantilla, 30);
  const QString mala = QStringLiteral("zefi-clave-mala-123");
  Estado e = otro->Connect(destino_.servidor, destino_.usuario, mala);
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.fallo().numero, 18456);
  EXPECT_FALSE(e.fallo().descripcion.contains(mala));
  EXPECT_FALSE(e.fallo().descripcion.contains(u'['));
}

// The real-server instances are registered even without the variable and skip in SetUp. The names
// end in /Sustituto or /SqlServer, which a test filter can use.
INSTANTIATE_TEST_SUITE_P(Destinos, ServidorOdbcPrueba, ::testing::Values(false, true),
                         [](const auto& i) { return i.param ? "SqlServer" : "Sustituto"; });

// A password that holds the separators of the connection string logs in as
// it is; one the driver cannot carry never reaches it.
TEST(ServidorOdbcClave, LosSeparadoresViajanDentroDelValor) {
  // The last literal is split because a hex escape takes in every hex digit that follows: the "a"
  // of "ana" would become part of \xb1.
  for (const char* clave : {"a;b", "x=y;UID=otro", "c}d", "}}", "e}", "{f}",
                            "ma\xc3\xb1"
                            "ana \xe2\x82\xac"}) {
    tds_standin::Opciones op;
    op.usuario = "sa";
    op.clave = clave;
    op.basesDatos = {"Vudodiziz"};
    tds_standin::Servidor standin(op);
    ASSERT_TRUE(standin.Inicia());
    const QString plantilla = PlantillaDe(standin);
    auto servidor = CreaServidorOdbc(plantilla, 30);
    Estado e = servidor->Connect(QStringLiteral("127.0.0.1"), QStringLiteral("sa"), QString::fromUtf8(clave));
    EXPECT_TRUE(e.ok()) << clave << ": " << (e.ok() ? std::string() : e.fallo().descripcion.toStdString());
    ASSERT_EQ(standin.Logins().size(), 1u) << clave;
    // With "x=y;UID=otro" the user must still be sa: the text after the semicolon is part of the
    // password, not a new field.
    EXPECT_EQ(standin.Logins()[0].usuario, "sa") << clave;
  }
  tds_standin::Opciones op;
  op.clave = "g};UID=otro";
  tds_standin::Servidor standin(op);
  ASSERT_TRUE(standin.Inicia());
  auto servidor = CreaServidorOdbc(PlantillaDe(standin), 30);
  Estado e =
      servidor->Connect(QStringLiteral("127.0.0.1"), QStringLiteral("sa"), QStringLiteral("g};UID=otro"));
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.fallo().numero, errores::kArgumentoNoValido);
  // The refusal must not quote the password it refuses.
  EXPECT_FALSE(e.fallo().descripcion.contains(QStringLiteral("g};")));
  EXPECT_TRUE(standin.Logins().empty());
}

// The login timeout applies: a server slower to answer than it fails the
// connection (it would succeed without the timeout).
TEST(ServidorOdbcTiempo, ElLimiteDeLoginSeAplica) {
  tds_standin::Opciones op;
  op.clave = "p";
  // The answer is held for 4 s against a login limit of 1 s, the second argument of
  // CreaServidorOdbc.
  op.retenerLogin = std::chrono::milliseconds(4000);
  tds_standin::Servidor standin(op);
  ASSERT_TRUE(standin.Inicia());
  auto servidor = CreaServidorOdbc(PlantillaDe(standin), 1);
  Estado e = servidor->Connect(QStringLiteral("127.0.0.1"), QStringLiteral("sa"), QStringLiteral("p"));
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.fallo().numero, errores::kErrorOdbc);
  // HYT00 is ODBC's state for an expired timeout, which tells this failure from other driver
  // errors.
  EXPECT_TRUE(e.fallo().descripcion.contains(QStringLiteral("HYT00"))) << e.fallo().descripcion.toStdString();
}

// After the login, a lookup (USE) waits no longer than the login's timeout:
// the driver cancels it and it fails; a batch of the script, held as long,
// waits for its answer.
TEST(ServidorOdbcTiempo, LaBusquedaTieneElLimiteDelLoginYElLoteNo) {
  tds_standin::Opciones op;
  op.clave = "p";
  op.basesDatos = {"Vudodiziz"};
  // Held is whatever batch contains this word, so it catches both "USE [Vudodiziz]" and the UPDATE
  // below that has it as a value. The same 2.5 s then meet two different rules: 1 s for the
  // lookup, no limit for the batch.
  op.retenerTexto = "Vudodiziz";
  op.retener = std::chrono::milliseconds(2500);
  tds_standin::Servidor standin(op);
  ASSERT_TRUE(standin.Inicia());
  auto servidor = CreaServidorOdbc(PlantillaDe(standin), 1);
  ASSERT_TRUE(servidor->Connect(QStringLiteral("127.0.0.1"), QStringLiteral("sa"), QStringLiteral("p")).ok());
  auto bases = servidor->Databases();
  ASSERT_TRUE(bases);
  auto base = bases.valor()->Item(QStringLiteral("Vudodiziz"));
  ASSERT_FALSE(base);
  EXPECT_EQ(base.fallo().numero, errores::kErrorOdbc);
  EXPECT_TRUE(base.fallo().descripcion.contains(QStringLiteral("HYT00"))) << base.fallo().descripcion.toStdString();
  // An attention is how the TDS protocol cancels a running request. This one is the driver giving
  // up the lookup.
  EXPECT_EQ(standin.Atenciones(), 1);
  // The same connection goes on; a held batch of the script is answered.
  auto master = bases.valor()->Item(QStringLiteral("master"));
  ASSERT_TRUE(master) << master.fallo().descripcion.toStdString();
  const Estado lote = master.valor()->ExecuteImmediate(QStringLiteral("UPDATE T SET a = 'Vudodiziz'"), 0);
  EXPECT_TRUE(lote.ok()) << lote.fallo().descripcion.toStdString();
  // The count is still 1: the batch was waited for, not cancelled.
  EXPECT_EQ(standin.Atenciones(), 1);
}

// A stop from outside, told from another thread while a batch is held at
// the stand-in: Detiene lets it finish and sends nothing after it; Cancela
// cancels it (the driver sends an attention), and it fails at once with
// errores::kInterrupcion instead of the driver's own failure.
class ParadaOdbc : public ::testing::Test {
 protected:
  void SetUp() override {
    tds_standin::Opciones op;
    op.clave = "p";
    op.basesDatos = {"Vudodiziz"};
    op.retenerTexto = "zefi_lento";
    // The tests use 2500 ms as the dividing line: a batch that was waited for takes longer, one
    // that was cut takes less.
    op.retener = std::chrono::milliseconds(3000);
    standin_ = std::make_unique<tds_standin::Servidor>(op);
    ASSERT_TRUE(standin_->Inicia());
    servidor_ = CreaServidorOdbc(PlantillaDe(*standin_), 30);
    ASSERT_TRUE(servidor_->Connect(QStringLiteral("127.0.0.1"), QStringLiteral("sa"), QStringLiteral("p")).ok());
    auto bases = servidor_->Databases();
    ASSERT_TRUE(bases.ok());
    auto base = bases.valor()->Item(QStringLiteral("Vudodiziz"));
    ASSERT_TRUE(base.ok());
    // With the base already current, the texts of the tests go out with no USE before them, and
    // the first thing held is the batch itself.
    base_ = std::move(base.valor());
  }
  // Runs `texto` while `paso` is done from another thread once the batch is
  // at the stand-in; gives the result and how long it took.
  std::pair<Estado, std::chrono::milliseconds> EjecutaCon(const QString& texto, const std::function<void()>& paso) {
    const int antes = standin_->Retenidos();
    std::thread otro([&] {
      // Waiting for the count of held batches to change makes sure the stop arrives during the
      // batch, not before it. After 2000 waits the step is done anyway, so the thread ends even if
      // no batch is ever held and join() cannot block for good.
      for (int n = 0; n < 2000 && standin_->Retenidos() == antes; ++n)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      paso();
    });
    const auto inicio = std::chrono::steady_clock::now();
    // This thread is blocked in the call while the other runs `paso`, so Detiene and Cancela have
    // to work during a running ExecuteImmediate.
    Estado e = base_->ExecuteImmediate(texto, 0);
    const auto duro =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio);
    // The thread uses `antes` and `paso` by reference, so it must end before this function
    // returns.
    otro.join();
    return {e, duro};
  }
  std::vector<std::string> Textos() const {
    std::vector<std::string> r;
    for (const tds_standin::Lote& l : standin_->Lotes()) r.push_back(l.texto);
    return r;
  }

  std::unique_ptr<tds_standin::Servidor> standin_;
  std::unique_ptr<ServidorSql> servidor_;
  std::unique_ptr<BaseDatos> base_;
};

TEST_F(ParadaOdbc, DetieneDejaTerminarElLoteYNoEnviaOtro) {
  const auto [e, duro] = EjecutaCon(QStringLiteral("UPDATE a SET x = 'zefi_lento'\r\nGO\r\nUPDATE b SET y = 2\r\n"),
                                    [this] { servidor_->Detiene(); });
  ASSERT_FALSE(e.ok());
  // The first batch succeeds, yet the result is a failure: the caller must learn that the rest of
  // the text was not run.
  EXPECT_EQ(e.fallo().numero, errores::kInterrupcion) << e.fallo().descripcion.toStdString();
  EXPECT_GE(duro.count(), 2500) << "the held batch finished";
  const std::vector<std::string> textos = Textos();
  ASSERT_FALSE(textos.empty());
  EXPECT_EQ(textos.back(), "UPDATE a SET x = 'zefi_lento'\r\n");
  // Nor a lookup: the connection sends nothing more.
  auto bases = servidor_->Databases();
  ASSERT_TRUE(bases.ok());
  // Databases() still answers after the stop. It is the execution that reports the interruption,
  // and the unchanged count shows that nothing was sent.
  EXPECT_EQ(base_->ExecuteImmediate(QStringLiteral("SELECT 1"), 0).fallo().numero, errores::kInterrupcion);
  EXPECT_EQ(Textos().size(), textos.size());
}

TEST_F(ParadaOdbc, CancelaCortaElLoteEnCurso) {
  const auto [e, duro] = EjecutaCon(QStringLiteral("UPDATE a SET x = 'zefi_lento'\r\nGO\r\nUPDATE b SET y = 2\r\n"),
                                    [this] { servidor_->Cancela(); });
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.fallo().numero, errores::kInterrupcion) << e.fallo().descripcion.toStdString();
  // The batch is held for 3 s, so returning in under 2.5 s means it was cut.
  EXPECT_LT(duro.count(), 2500) << "cancelled, not waited for";
  EXPECT_EQ(standin_->Atenciones(), 1);
  // The second UPDATE was never sent, so a cancel ends the whole text and not just its current
  // batch.
  EXPECT_EQ(Textos().back(), "UPDATE a SET x = 'zefi_lento'\r\n");
  // The connection still closes cleanly.
  EXPECT_TRUE(servidor_->DisConnect().ok());
}

// The database check with the real server object and fake registry and cipher.
class ChequeoOdbc : public ::testing::Test {
 protected:
  void SetUp() override {
    tds_standin::Opciones op;
    op.usuario = "zefiadmin";
    // The password holds a semicolon, an equals sign and a brace, so the whole path from registry
    // text to login is tried with connection string separators.
    op.clave = "p;4=s}s";
    op.basesDatos = {"Vudodiziz", "ZEFICT"};
    standin_ = std::make_unique<tds_standin::Servidor>(op);
    ASSERT_TRUE(standin_->Inicia());
    c_.lector = std::make_unique<pruebas::LectorFalso>(escena_);
    c_.servidor = CreaServidorOdbc(PlantillaDe(*standin_), 30);
    PonRegistros(QStringLiteral("p;4=s}s"), QStringLiteral("Vudodiziz"), QStringLiteral("ZEFICT"));
  }

  // The fields are server, user, enciphered password and database. `clave` must not contain "|",
  // which would split it into two fields. The server and login of DatosServerUno are made up and
  // never used: only its database name counts.
  void PonRegistros(const QString& clave, const QString& baseDos, const QString& baseUno) {
    escena_->registro[QStringLiteral("DatosServerDos")] =
        QStringLiteral("127.0.0.1|zefiadmin|cifrado(") + clave + QStringLiteral(")|") + baseDos;
    escena_->registro[QStringLiteral("DatosServerUno")] = QStringLiteral("OTRA|x|cifrado(y)|") + baseUno;
  }

  // Joins all the files in the environment, so an empty result means that nothing was logged under
  // any name.
  QString LogError() const {
    QString todo;
    for (const QString& r : entorno_.Archivos()) todo += entorno_.Texto(r);
    return todo;
  }

  std::shared_ptr<pruebas::Escena> escena_ = std::make_shared<pruebas::Escena>();
  EntornoMemoria entorno_;
  Bitacora bitacora_;
  Catalogo catalogo_ = pruebas::CatalogoFalso(escena_);
  pruebas::PantallaFalsa pantalla_;
  Contexto c_{entorno_, bitacora_, catalogo_, pantalla_};
  std::unique_ptr<tds_standin::Servidor> standin_;
};

TEST_F(ChequeoOdbc, PasaYDejaLaConexionAbierta) {
  EXPECT_TRUE(VerificaNombreBasesDatos(c_));
  EXPECT_TRUE(LogError().isEmpty());
  std::vector<std::string> textos;
  for (const auto& l : standin_->Lotes()) textos.push_back(l.texto);
  // Both databases are looked up over a single login, the one from DatosServerDos, and that
  // record's database comes first.
  EXPECT_EQ(textos, (std::vector<std::string>{"USE [Vudodiziz]", "USE [ZEFICT]"}));
  ASSERT_EQ(standin_->Logins().size(), 1u);
  EXPECT_TRUE(standin_->Logins()[0].aceptado);
  Resultado<std::unique_ptr<BasesDatos>> bases = c_.servidor->Databases();
  ASSERT_TRUE(bases.ok()) << "still connected";
}

TEST_F(ChequeoOdbc, UnaBaseQueFaltaSeNombraEnElMensaje) {
  // Round 0 takes the database of DatosServerDos away, round 1 that of DatosServerUno. The message
  // has to name the one that is missing.
  for (int cual = 0; cual < 2; ++cual) {
    const QString falta = cual == 0 ? QStringLiteral("NoEstaDos") : QStringLiteral("NoEstaUno");
    PonRegistros(QStringLiteral("p;4=s}s"), cual == 0 ? falta : QStringLiteral("Vudodiziz"),
                 cual == 1 ? falta : QStringLiteral("ZEFICT"));
    pantalla_.mensajes.clear();
    EXPECT_FALSE(VerificaNombreBasesDatos(c_));
    ASSERT_EQ(pantalla_.mensajes.size(), 1u);
    EXPECT_EQ(pantalla_.mensajes[0].texto,
              QStringLiteral("No se encuentra la base de datos ") + falta +
                  QStringLiteral("\r\nNo se realizar\u00e1 la actualizacion en la base de datos"));
    // A missing database is shown on the screen only: no log entry and no HayError. A refused
    // login does the reverse, as the next test checks.
    EXPECT_TRUE(LogError().isEmpty());
    EXPECT_FALSE(c_.HayError);
    (void)c_.servidor->DisConnect();  // the window's unload would
  }
}

// The password goes to the connection only: whatever letters it shares
// with the server's text, that text reaches the log as the server sent it,
// and the password itself reaches no file.
TEST_F(ChequeoOdbc, UnaClaveEquivocadaSeAnotaConElTextoDelServidor) {
  const QString larga = QStringLiteral("zq7;Unica=Larga}Clave-9f3c1e8b");
  // The fixed time shows twice in the result: as 20131008 in the file name and as
  // 08/10/2013|15:42:43 in the line.
  entorno_.PonAhora(QDateTime(QDate(2013, 10, 8), QTime(15, 42, 43)));
  // The short passwords also occur in the expected text: "in" is part of "Login" and "zefiadmin"
  // is the user. Blanking out the password there would damage the message.
  for (const QString& clave : {QStringLiteral("a"), QStringLiteral("sa"), QStringLiteral("in"),
                               QStringLiteral("zefiadmin"), larga}) {
    // LogError() joins every file, so the previous round's line has to go before a single line can
    // be expected.
    for (const QString& r : entorno_.Archivos()) ASSERT_TRUE(entorno_.BorraArchivo(r).ok());
    c_.HayError = false;
    PonRegistros(clave, QStringLiteral("Vudodiziz"), QStringLiteral("ZEFICT"));
    EXPECT_FALSE(VerificaNombreBasesDatos(c_)) << clave.toStdString();
    EXPECT_TRUE(c_.HayError);
    EXPECT_TRUE(pantalla_.mensajes.empty());
    ASSERT_FALSE(standin_->Logins().empty());
    EXPECT_FALSE(standin_->Logins().back().aceptado) << "the server itself refused it";
    // 42000/18456 from the server, then the driver's 08001; then the driver
    // that was used.
    EXPECT_EQ(entorno_.Archivos(), QStringList{QStringLiteral("errLogFileBDAct2_9_6_1-20131008.txt")});
    EXPECT_EQ(LogError().toStdString(),
              "08/10/2013|15:42:43|Error al verificar las bases de datos. Descripci\xc3\xb3n del error: "
              "Login failed for user 'zefiadmin'. Unable to connect to data source (controlador ODBC: FreeTDS)\r\n")
        << clave.toStdString();
  }
  // Only the last round's log is left by now, and that round used `larga`, the password searched
  // for here.
  for (const QString& r : entorno_.Archivos()) {
    const QByteArray bytes = entorno_.Archivo(r).value_or(QByteArray());
    // The bytes are searched as Latin-1, UTF-8 and UTF-16, so a copy written in another encoding
    // would be found as well.
    for (const QByteArray& forma :
         {larga.toLatin1(), larga.toUtf8(),
          QByteArray(reinterpret_cast<const char*>(larga.utf16()), larga.size() * 2)})
      EXPECT_FALSE(bytes.contains(forma)) << r.toStdString();
  }
}

// A refusal whose message does not fit unixODBC's 512-character buffer
// never comes back from the driver manager; the login is given up after its
// timeout and the margin. A shorter one is read whole. Last in the file:
// the driver manager's thread spins until the program ends.
TEST(ServidorOdbcTiempo, UnRechazoLargoNoRetieneElLogin) {
  // The short refusal goes first, before the long one leaves its thread spinning.
  for (const size_t largo : {size_t{400}, size_t{2047}}) {
    SCOPED_TRACE(largo);
    tds_standin::Opciones op;
    op.clave = "p";
    op.rechazoLogin = largo;
    tds_standin::Servidor standin(op);
    ASSERT_TRUE(standin.Inicia());
    auto servidor = CreaServidorOdbc(PlantillaDe(standin), 1);
    Estado e = servidor->Connect(QStringLiteral("127.0.0.1"), QStringLiteral("sa"), QStringLiteral("p"));
    ASSERT_FALSE(e.ok());
    if (largo < 490) {
      EXPECT_EQ(e.fallo().numero, 18456);
      QString mensaje = QStringLiteral("Login failed for user 'sa'.");
      mensaje = mensaje.leftJustified(static_cast<qsizetype>(largo), u'.');
      EXPECT_TRUE(e.fallo().descripcion.startsWith(mensaje + u' ')) << e.fallo().descripcion.toStdString();
    } else {
      // The server's number is lost with its message, so the general ODBC number is given.
      EXPECT_EQ(e.fallo().numero, errores::kErrorOdbc);
      // The 6 s are the login limit of 1 s plus a margin of 5 s.
      EXPECT_TRUE(e.fallo().descripcion.contains(QStringLiteral("no termin\u00f3 en 6 s")))
          << e.fallo().descripcion.toStdString();
    }
    // After either failure the object counts as not connected.
    EXPECT_FALSE(servidor->Databases());
  }
}

}  // namespace
}  // namespace zefi
