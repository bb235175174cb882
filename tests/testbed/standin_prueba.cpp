// The stand-in driven through the real client stack (unixODBC + FreeTDS).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "testbed/tds_standin/standin.h"
#include "tests/testbed/cliente_odbc.h"

namespace {

using prueba_odbc::CadenaConexion;
using prueba_odbc::Cliente;
using prueba_odbc::Resultado;
using tds_standin::Opciones;
using tds_standin::Servidor;

// The value holds ';', '=' and '}', which have a meaning of their own in an ODBC connection
// string, so a login succeeds only if CadenaConexion and the driver carry it through whole.
constexpr char kClave[] = "s3cr3t;=}x";

// Binary mode keeps the bytes as the server wrote them. A file that cannot be opened gives an
// empty string, not an error.
std::string LeeArchivo(const std::string& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A test fills op_, calls Arranca, drives one or more clients against the server and then compares
// two views: what the client got (return codes, diagnostics, catalogue) and what the server
// recorded in Logins(), Lotes() and the transcript. GoogleTest builds a new fixture for each test,
// so options and server never carry over. Clients are locals of the test body and are destroyed
// before the fixture, so the server outlives them.
class Standin : public ::testing::Test {
 protected:
  // Starts the server; tests adjust op_ first.
  void Arranca() {
    // User and password are set here whatever the test put in op_; a test of refused logins has to
    // vary the connection string instead.
    op_.usuario = "sa";
    op_.clave = kClave;
    // Used when the test names no databases. The ']' in the second name forces a bracketed USE to
    // double it.
    if (op_.basesDatos.empty()) op_.basesDatos = {"ZEFI", "Otra]Base"};
    // The running test's name goes into the path, so two tests of this fixture do not write to the
    // same transcript.
    transcripcion_ = ::testing::TempDir() + "standin_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".jsonl";
    op_.transcripcion = transcripcion_;
    servidor_ = std::make_unique<Servidor>(op_);
    std::string error;
    ASSERT_TRUE(servidor_->Inicia(&error)) << error;
    // No port is set in op_; clients learn it from Puerto(), and zero would leave them nothing to
    // dial.
    ASSERT_NE(servidor_->Puerto(), 0);
  }

  // Needs Arranca first, since servidor_ is null until then. The text in extra consists of further
  // keywords, each with its own closing semicolon, as in "DATABASE=ZEFI;".
  std::string Cadena(const std::string& clave = kClave, const std::string& extra = "") const {
    return CadenaConexion(servidor_->Puerto(), clave, extra);
  }

  // A connected client, or a test failure.
  std::unique_ptr<Cliente> Conectado(const std::string& extra = "") {
    auto c = std::make_unique<Cliente>();
    const Resultado r = c->Conecta(Cadena(kClave, extra));
    // EXPECT and not ASSERT, because ASSERT_* returns without a value and does not compile in a
    // function that returns one. After a failed login the test is marked as failed, but the caller
    // still gets a non-null client.
    EXPECT_TRUE(r.Ok()) << r.Texto();
    return c;
  }

  Opciones op_;
  std::string transcripcion_;
  std::unique_ptr<Servidor> servidor_;
};

TEST_F(Standin, ConectaYCambiaDeBase) {
  Arranca();
  auto c = Conectado();
  // ASSERT, because the next lines index element 0.
  ASSERT_EQ(servidor_->Logins().size(), 1u);
  EXPECT_TRUE(servidor_->Logins()[0].aceptado);
  EXPECT_EQ(servidor_->Logins()[0].usuario, "sa");
  EXPECT_EQ(c->Catalogo(), "master");

  // Letter case is ignored; the server's spelling is what the client learns.
  const Resultado r = c->Ejecuta(u"USE [zefi]");
  // The change of database brings message 5701 with it, hence success with information. Plain
  // SQL_SUCCESS would mean that the message was lost.
  EXPECT_EQ(r.rc, SQL_SUCCESS_WITH_INFO) << r.Texto();
  EXPECT_TRUE(r.Tiene(5701)) << r.Texto();
  EXPECT_EQ(c->Catalogo(), "ZEFI");

  std::string valor;
  // Asks through SQL, so that the server's idea of the current database is checked apart from the
  // one the client reports in Catalogo().
  EXPECT_TRUE(c->Ejecuta(u"SELECT DB_NAME()", nullptr, &valor).Ok());
  EXPECT_EQ(valor, "ZEFI");

  // Inside brackets a ']' is written twice: [Otra]]Base] names Otra]Base.
  EXPECT_TRUE(c->Ejecuta(u"USE [Otra]]Base]").Ok());
  EXPECT_EQ(c->Catalogo(), "Otra]Base");

  const auto lotes = servidor_->Lotes();
  ASSERT_EQ(lotes.size(), 3u);
  // A batch is recorded with the database it started in, not the one it switches to: the first USE
  // shows master, and the last one, which moves to Otra]Base, still shows ZEFI.
  EXPECT_EQ(lotes[0].baseDatos, "master");
  EXPECT_EQ(lotes[1].baseDatos, "ZEFI");
  EXPECT_EQ(lotes[2].texto, "USE [Otra]]Base]");
  EXPECT_EQ(lotes[2].baseDatos, "ZEFI");
  for (const auto& l : lotes) EXPECT_FALSE(l.error.has_value()) << l.texto;
}

// The database is chosen during the login, without a USE. An unknown one refuses the whole login
// with 4060, yet the attempt is recorded with the name that was asked for.
TEST_F(Standin, LoginConBaseDeDatos) {
  Arranca();
  auto c = Conectado("DATABASE=ZEFI;");
  EXPECT_EQ(c->Catalogo(), "ZEFI");

  // Built by hand, since Conectado would count the expected refusal as a test failure.
  Cliente otro;
  const Resultado r = otro.Conecta(Cadena(kClave, "DATABASE=Nada;"));
  EXPECT_FALSE(r.Ok());
  EXPECT_TRUE(r.Tiene(4060)) << r.Texto();
  const auto logins = servidor_->Logins();
  ASSERT_EQ(logins.size(), 2u);
  EXPECT_EQ(logins[1].baseDatos, "Nada");
  EXPECT_FALSE(logins[1].aceptado);
}

TEST_F(Standin, CredencialesErroneasDan18456) {
  Arranca();
  // A wrong password, the right one with a character too many (which a comparison by prefix would
  // accept), an empty one, and the right one under an unknown user.
  struct Caso {
    std::string usuario, clave;
  } casos[] = {{"sa", "otra"}, {"sa", std::string(kClave) + "x"}, {"sa", ""}, {"nadie", kClave}};
  for (const auto& caso : casos) {
    Cliente c;
    // Cadena has no parameter for the user, so the string is put together here.
    const std::string cadena =
        "DRIVER={FreeTDS};SERVER=127.0.0.1;PORT=" + std::to_string(servidor_->Puerto()) +
        ";UID=" + caso.usuario + ";PWD={" + caso.clave + "};";
    const Resultado r = c.Conecta(cadena);
    EXPECT_EQ(r.rc, SQL_ERROR) << caso.usuario << "/" << caso.clave;
    ASSERT_FALSE(r.diags.empty());
    EXPECT_EQ(r.diags[0].nativo, 18456) << r.Texto();
    EXPECT_NE(r.diags[0].mensaje.find("Login failed for user '" + caso.usuario + "'."), std::string::npos)
        << r.Texto();
  }
  for (const auto& l : servidor_->Logins()) EXPECT_FALSE(l.aceptado) << l.usuario;
  // The search is case-sensitive, so the configured name Otra]Base cannot match "otra". The second
  // search looks for the start of kClave, which also covers the case with the extra character.
  const std::string t = LeeArchivo(transcripcion_);
  EXPECT_EQ(t.find("otra"), std::string::npos) << "a password reached the transcript";
  EXPECT_EQ(t.find("s3cr3t"), std::string::npos) << "a password reached the transcript";
}

// A failed USE must change nothing: the connection stays open, the current database stays master,
// and the next USE works. The message carries the name with its brackets undone, so [No]]Existe]
// is reported as No]Existe.
TEST_F(Standin, UseDeBaseDesconocidaDa911YLaConexionSigue) {
  Arranca();
  auto c = Conectado();
  const Resultado r = c->Ejecuta(u"USE [No]]Existe]");
  EXPECT_EQ(r.rc, SQL_ERROR);
  ASSERT_FALSE(r.diags.empty());
  EXPECT_EQ(r.diags[0].nativo, 911);
  EXPECT_NE(r.diags[0].mensaje.find("Database 'No]Existe' does not exist."), std::string::npos) << r.Texto();
  EXPECT_EQ(c->Catalogo(), "master");
  EXPECT_TRUE(c->Ejecuta(u"USE ZEFI").Ok());
  EXPECT_EQ(c->Catalogo(), "ZEFI");
  // An empty optional never equals a number, so this also checks that an error was recorded at
  // all.
  EXPECT_EQ(servidor_->Lotes()[0].error, 911);
}

TEST_F(Standin, FallosGuionados) {
  // An entry fires when its text appears in the SQL, even inside a comment, so a marker can ride
  // on any statement. The closing 1 of UNA_VEZ limits it to the first match. LARGO has 3,004
  // characters, 6,008 bytes in UTF-16, so its last letters lie beyond the first 4,096 bytes and
  // their encoding is checked there too.
  op_.fallos = {{"PK_DUP", 2627, 14, "Violation of PRIMARY KEY constraint 'PK_T'.", -1},
                {"UNA_VEZ", 547, 16, "", 1},
                {"LARGO", 50001, 16, std::string(3000, 'x') + "\xc3\xb1" + "fin", -1}};
  Arranca();
  auto c = Conectado();

  Resultado r = c->Ejecuta(u"INSERT INTO t VALUES (1) -- PK_DUP");
  EXPECT_EQ(r.rc, SQL_ERROR);
  ASSERT_EQ(r.diags.size(), 2u) << r.Texto();
  EXPECT_EQ(r.diags[0].estado, "23000");
  EXPECT_EQ(r.diags[0].nativo, 2627);
  EXPECT_NE(r.diags[0].mensaje.find("Violation of PRIMARY KEY constraint 'PK_T'."), std::string::npos);
  // 3621 follows 2627 as information with state 01000. The 547 below comes without it, and so does
  // a 2601 sent first in VariosErroresEnUnaRespuesta.
  EXPECT_EQ(r.diags[1].nativo, 3621);
  EXPECT_EQ(r.diags[1].estado, "01000");

  // Only the first time.
  r = c->Ejecuta(u"DELETE FROM t UNA_VEZ");
  EXPECT_EQ(r.rc, SQL_ERROR);
  EXPECT_TRUE(r.Tiene(547)) << r.Texto();
  EXPECT_FALSE(r.Tiene(3621));
  EXPECT_TRUE(c->Ejecuta(u"DELETE FROM t UNA_VEZ").Ok());

  // A message longer than a packet arrives whole.
  r = c->Ejecuta(u"EXEC LARGO");
  ASSERT_FALSE(r.diags.empty());
  EXPECT_EQ(r.diags[0].nativo, 50001);
  EXPECT_NE(r.diags[0].mensaje.find(std::string(3000, 'x') + "\xc3\xb1" + "fin"), std::string::npos);

  // Four batches for three scripted errors: the second run of UNA_VEZ is recorded too, with no
  // error.
  const auto lotes = servidor_->Lotes();
  ASSERT_EQ(lotes.size(), 4u);
  EXPECT_EQ(lotes[0].error, 2627);
  EXPECT_EQ(lotes[1].error, 547);
  EXPECT_FALSE(lotes[2].error.has_value());
  EXPECT_EQ(lotes[3].error, 50001);
}

// One batch, two statements, two results: the count of the UPDATE comes with the execution, the
// error of the INSERT with the next result. The ';' inside quotes must not split the INSERT, or
// its marker would land in a third statement.
TEST_F(Standin, ErrorEnUnaSentenciaPosteriorLlegaPorMoreResults) {
  op_.fallos = {{"FALLA", 547, 16, "The INSERT statement conflicted with the FOREIGN KEY constraint.", -1}};
  Arranca();
  auto c = Conectado();
  std::vector<Resultado> siguientes;
  SQLLEN filas = -1;
  const Resultado r = c->Ejecuta(u"UPDATE t SET a = 1;\r\nINSERT INTO t VALUES (';') /* FALLA */",
                                 &siguientes, nullptr, &filas);
  EXPECT_EQ(r.rc, SQL_SUCCESS) << r.Texto();
  // A change that matches no entry in op_.cuentas counts one row. The variable starts at -1, so a
  // count that was never delivered would show.
  EXPECT_EQ(filas, 1);
  ASSERT_FALSE(siguientes.empty());
  EXPECT_EQ(siguientes[0].rc, SQL_ERROR);
  EXPECT_TRUE(siguientes[0].Tiene(547)) << siguientes[0].Texto();

  // Statements that carry no count: SQL_NO_DATA, which is success.
  EXPECT_EQ(c->Ejecuta(u"CREATE TABLE x (a int)").rc, SQL_NO_DATA);
}

// Counts and messages of batches that succeed: a change may count no row,
// and information (class 0 and 10) comes as SQL_SUCCESS_WITH_INFO, never as
// an error.
TEST_F(Standin, CuentasYMensajesDeLotesQueSalen) {
  // Each pair is a marker to find in the SQL and the row count to answer with.
  op_.cuentas = {{"NINGUNA", 0}, {"TRES", 3}};
  Arranca();
  auto c = Conectado();
  SQLLEN filas = -1;
  Resultado r = c->Ejecuta(u"UPDATE t SET a = 1 WHERE 1 = 0 -- NINGUNA", nullptr, nullptr, &filas);
  // Zero is still a count, so the code is SQL_SUCCESS, unlike the SQL_NO_DATA of a statement that
  // carries no count.
  EXPECT_EQ(r.rc, SQL_SUCCESS) << r.Texto();
  EXPECT_EQ(filas, 0);
  EXPECT_EQ(c->Ejecuta(u"DELETE FROM t -- TRES", nullptr, nullptr, &filas).rc, SQL_SUCCESS);
  EXPECT_EQ(filas, 3);

  std::vector<Resultado> siguientes;
  r = c->Ejecuta(u"PRINT 'antes';\r\nUPDATE t SET a = 1;\r\nRAISERROR('despu\u00e9s', 10, 1)", &siguientes);
  EXPECT_EQ(r.rc, SQL_SUCCESS_WITH_INFO) << r.Texto();
  ASSERT_EQ(r.diags.size(), 1u) << r.Texto();
  EXPECT_EQ(r.diags[0].estado, "01000");
  EXPECT_EQ(r.diags[0].nativo, 0);
  EXPECT_NE(r.diags[0].mensaje.find("antes"), std::string::npos);
  // Which later result carries the RAISERROR message is left open, so the diagnostics of all of
  // them are gathered. The comparison with a single element then proves that it came exactly once
  // and that the UPDATE added none.
  std::vector<std::string> vistos;
  for (const auto& s : siguientes) {
    EXPECT_NE(s.rc, SQL_ERROR) << s.Texto();
    for (const auto& d : s.diags)
      vistos.push_back(d.estado + "/" + std::to_string(d.nativo) + " " + d.mensaje);
  }
  EXPECT_EQ(vistos, std::vector<std::string>{"01000/50000 [FreeTDS][SQL Server]despu\xc3\xa9s"});
  for (const auto& l : servidor_->Lotes()) EXPECT_FALSE(l.error.has_value()) << l.texto;
}

// A result set whose statement fails after some rows: the rows come first,
// the error with the next SQLMoreResults, whether the rows were read or not.
TEST_F(Standin, UnErrorTrasFilasLlegaConLaSiguienteLlamada) {
  // Designated initialisers leave the other fields at their defaults. With filasAntes at 3, three
  // rows go out before the error.
  op_.fallos = {
      {.texto = "DIVIDE", .numero = 8134, .mensaje = "Divide by zero error encountered.", .filasAntes = 3}};
  Arranca();
  auto c = Conectado();
  // The first pass hands over no place for a value, the second one does; unread rows must not
  // swallow the error or move it to another call.
  for (const bool lee : {false, true}) {
    std::vector<Resultado> siguientes;
    std::string valor;
    const Resultado r =
        c->Ejecuta(u"SELECT 1 / (3 - n) FROM t -- DIVIDE", &siguientes, lee ? &valor : nullptr);
    EXPECT_EQ(r.rc, SQL_SUCCESS) << r.Texto();
    EXPECT_EQ(valor, lee ? "1" : "");
    ASSERT_EQ(siguientes.size(), 1u) << lee;
    EXPECT_EQ(siguientes[0].rc, SQL_ERROR);
    ASSERT_EQ(siguientes[0].diags.size(), 1u) << siguientes[0].Texto();
    EXPECT_EQ(siguientes[0].diags[0].nativo, 8134);
  }
  // The entry sets no limit on how often it fires, so both passes end in the same error.
  for (const auto& l : servidor_->Lotes()) EXPECT_EQ(l.error, 8134);
}

// RAISERROR above class 10 is an error numbered 50000, and the batch goes on
// after it, as on SQL Server; the client reports the first error it meets.
TEST_F(Standin, RaiserrorDeUsuarioDa50000) {
  op_.fallos = {{.texto = "DUPLICA", .numero = 2627, .clase = 14, .mensaje = "Violation of PRIMARY KEY."}};
  Arranca();
  auto c = Conectado();
  std::vector<Resultado> siguientes;
  Resultado r = c->Ejecuta(u"RAISERROR('Falta el dato %s', 16, 2)", &siguientes);
  EXPECT_EQ(r.rc, SQL_ERROR);
  ASSERT_EQ(r.diags.size(), 1u) << r.Texto();
  EXPECT_EQ(r.diags[0].estado, "42000");
  EXPECT_EQ(r.diags[0].nativo, 50000);
  // The %s comes back as written: the text is passed on without formatting.
  EXPECT_NE(r.diags[0].mensaje.find("Falta el dato %s"), std::string::npos) << r.Texto();

  r = c->Ejecuta(u"UPDATE t SET a = 1;\r\nRAISERROR('tarde', 11, 1);\r\nINSERT INTO t VALUES (1) -- DUPLICA",
                 &siguientes);
  EXPECT_EQ(r.rc, SQL_SUCCESS) << r.Texto();
  ASSERT_FALSE(siguientes.empty());
  // The order of results is the count of the UPDATE, then 50000, then 2627. Finding 50000 here
  // shows that the later INSERT does not hide the first error.
  EXPECT_EQ(siguientes[0].rc, SQL_ERROR);
  EXPECT_TRUE(!siguientes[0].diags.empty() && siguientes[0].diags[0].nativo == 50000)
      << siguientes[0].Texto();
  const auto lotes = servidor_->Lotes();
  ASSERT_EQ(lotes.size(), 2u);
  EXPECT_EQ(lotes[0].error, 50000);
  EXPECT_EQ(lotes[1].error, 50000) << "the first error sent";
}

// Several messages in one statement's answer all reach the client. FreeTDS
// ranks them by class, highest first (information last), and keeps the
// server's order within a class.
TEST_F(Standin, VariosErroresEnUnaRespuesta) {
  // The entry's own error goes out first, then those in siguientes in their order. CLASES is sent
  // as 2627 (class 14), 5000 (10), 208 (16), then 3621; the client lists 208, 2627, 5000, 3621. In
  // CLAVES and INVERSO the two errors share class 14, so the order of sending decides.
  op_.fallos = {
      {.texto = "CLAVES", .numero = 2627, .clase = 14, .mensaje = "dup", .siguientes = {{2601, 14, "fila"}}},
      {.texto = "INVERSO", .numero = 2601, .clase = 14, .mensaje = "fila", .siguientes = {{2627, 14, "dup"}}},
      {.texto = "CLASES",
       .numero = 2627,
       .clase = 14,
       .mensaje = "dup",
       .siguientes = {{5000, 10, "aviso"}, {208, 16, "objeto"}}}};
  Arranca();
  auto c = Conectado();
  struct Caso {
    std::u16string sql;
    std::vector<SQLINTEGER> nativos;
    // What the server records is the first error it sent, whatever the class. For CLASES that is
    // 2627, although the client puts 208 first.
    int32_t primeroEnviado;
  } casos[] = {{u"EXEC CLAVES", {2627, 2601, 3621}, 2627},
               {u"EXEC INVERSO", {2601, 2627}, 2601},
               {u"EXEC CLASES", {208, 2627, 5000, 3621}, 2627}};
  for (const auto& caso : casos) {
    const Resultado r = c->Ejecuta(caso.sql);
    EXPECT_EQ(r.rc, SQL_ERROR);
    std::vector<SQLINTEGER> nativos;
    for (const auto& d : r.diags) nativos.push_back(d.nativo);
    EXPECT_EQ(nativos, caso.nativos) << r.Texto();
    EXPECT_EQ(servidor_->Lotes().back().error, caso.primeroEnviado);
  }
}

TEST_F(Standin, LoteDeVariosPaquetesConAcentosLlegaEntero) {
  Arranca();
  auto c = Conectado();
  std::u16string sql = u"INSERT INTO t (d) VALUES (N'Descripci\u00f3n \u00f1 \u20ac \U0001F600');";
  std::string esperado =
      "INSERT INTO t (d) VALUES (N'Descripci\xc3\xb3n \xc3\xb1 \xe2\x82\xac \xf0\x9f\x98\x80');";
  // size() counts 16-bit units, so twice that is the length in bytes. The loop stops at 12,288
  // bytes or more, which takes more than three packets of 4,096, as each also spends 8 bytes on
  // its header.
  while (sql.size() * 2 < 3 * 4096) {
    // Both strings have to grow by the same text, one in UTF-16 and one in UTF-8; a change to one
    // filler needs the same change in the other.
    sql += u"\r\n-- relleno \"\u00e1\" \t";
    esperado += "\r\n-- relleno \"\xc3\xa1\" \t";
  }
  EXPECT_TRUE(c->Ejecuta(sql).Ok());
  const auto lotes = servidor_->Lotes();
  ASSERT_EQ(lotes.size(), 1u);
  EXPECT_EQ(lotes[0].texto, esperado);

  // The transcript keeps UTF-8 as is and escapes quotes and control characters.
  const std::string t = LeeArchivo(transcripcion_);
  EXPECT_NE(t.find("\"texto\":\"INSERT INTO t (d) VALUES (N'Descripci\xc3\xb3n \xc3\xb1 \xe2\x82\xac"),
            std::string::npos)
      << t.substr(0, 300);
  EXPECT_NE(t.find("\\u000d\\u000a-- relleno \\\"\xc3\xa1\\\" \\u0009"), std::string::npos);
  // Each event is one JSON object ended by a newline. The client named no database, and the login
  // is recorded with master.
  EXPECT_NE(t.find("{\"conexion\":1,\"evento\":\"login\",\"usuario\":\"sa\",\"baseDatos\":\"master\","
                   "\"aceptado\":true}\n"),
            std::string::npos)
      << t.substr(0, 300);
}

TEST_F(Standin, DosClientesALaVez) {
  // A batch containing this text is held for the time in retener before its answer goes out.
  op_.retenerTexto = "LENTO";
  op_.retener = std::chrono::milliseconds(3000);
  Arranca();
  auto a = Conectado("DATABASE=ZEFI;");
  // The thread uses a while the test goes on with b, so no connection is shared between threads.
  // The future is declared after a and its destructor waits for the task, so a cannot be destroyed
  // while the task still uses it, even if the test ends early.
  auto lento = std::async(std::launch::async, [&] { return a->Ejecuta(u"EXEC LENTO"); });

  // The other client is served while the first one waits for its answer.
  auto b = Conectado();
  for (int i = 0; i < 20; ++i)
    EXPECT_TRUE(b->Ejecuta(u"UPDATE t SET a = " + prueba_odbc::U16(std::to_string(i))).Ok());
  // A wait of zero just polls: the login and twenty batches of b have to fit in the 3 seconds of
  // the hold, or the future would be ready here.
  EXPECT_EQ(lento.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  EXPECT_TRUE(lento.get().Ok());

  const auto lotes = servidor_->Lotes();
  ASSERT_EQ(lotes.size(), 21u);
  // Expected at the end because a held batch goes on record after its hold, behind the twenty
  // served meanwhile.
  EXPECT_EQ(lotes.back().texto, "EXEC LENTO");
  EXPECT_EQ(lotes.back().baseDatos, "ZEFI");
}

TEST_F(Standin, CorteCierraSoloEsaConexion) {
  // A batch with this text gets no answer; the server closes the connection instead.
  op_.cortes = {"CORTA"};
  Arranca();
  auto a = Conectado();
  auto b = Conectado();
  const Resultado r = a->Ejecuta(u"EXEC CORTA");
  EXPECT_EQ(r.rc, SQL_ERROR);
  // FreeTDS 1.3 reports the closed socket as 01000/20017 "Unexpected EOF from
  // the server"; other versions use 08S01.
  auto comunicacion = [](const Resultado& r) {
    for (const auto& d : r.diags) {
      // rfind with position 0 tests for a prefix, here any state of class 08.
      if (d.nativo == 20017 || d.estado.rfind("08", 0) == 0) return true;
    }
    return false;
  };
  EXPECT_TRUE(comunicacion(r)) << r.Texto();
  // The broken connection must keep reporting a communication error on later calls. Then b, opened
  // before the cut, and c, opened after it, show that the server still serves both old and new
  // connections.
  const Resultado despues = a->Ejecuta(u"SELECT DB_NAME()");
  EXPECT_EQ(despues.rc, SQL_ERROR);
  EXPECT_TRUE(comunicacion(despues)) << despues.Texto();

  EXPECT_TRUE(b->Ejecuta(u"USE ZEFI").Ok());
  auto c = Conectado();
  EXPECT_TRUE(c->Ejecuta(u"USE ZEFI").Ok());
}

TEST_F(Standin, TiempoDeConsultaAgotadoCancelaConAtencion) {
  op_.retenerTexto = "ESPERA";
  op_.retener = std::chrono::milliseconds(20000);
  Arranca();
  auto c = Conectado();
  const auto inicio = std::chrono::steady_clock::now();
  // The last argument is the query timeout in seconds. The limit of 15 seconds below lies between
  // this 1 and the 20 of the hold, so passing it means the hold was cut short.
  const Resultado r = c->Ejecuta(u"EXEC ESPERA", nullptr, nullptr, nullptr, 1);
  EXPECT_EQ(r.rc, SQL_ERROR);
  EXPECT_TRUE(!r.diags.empty() && r.diags[0].estado == "HYT00") << r.Texto();
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(15))
      << "the hold was not cancelled";
  std::string valor;
  // The same connection must be usable after the cancellation, and it must get this query's
  // answer, not a leftover of the held one.
  EXPECT_TRUE(c->Ejecuta(u"SELECT DB_NAME()", nullptr, &valor).Ok());
  EXPECT_EQ(valor, "master");
}

TEST_F(Standin, LoginRetenidoAgotaElTiempoDelCliente) {
  op_.retenerLogin = std::chrono::milliseconds(20000);
  Arranca();
  Cliente c;
  // The login timeout has to be set before connecting, which is why this test does not use
  // Conectado.
  c.Atributo(SQL_ATTR_LOGIN_TIMEOUT, 1);
  const Resultado r = c.Conecta(Cadena());
  EXPECT_EQ(r.rc, SQL_ERROR);
  EXPECT_TRUE(!r.diags.empty() && r.diags[0].estado == "HYT00") << r.Texto();
  // Stopping does not wait for the held answer.
  const auto inicio = std::chrono::steady_clock::now();
  // The client gives up after about 1 second of a 20-second hold, so stopping in under 10 shows
  // that the server breaks off the wait.
  servidor_->Detiene();
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(10));
}

// With autocommit off the INSERT runs in a transaction that Termina commits, so the server has to
// answer transaction requests as well as batches. The last USE checks that the connection takes
// plain batches again once autocommit is back on.
TEST_F(Standin, PeticionesDeTransaccion) {
  Arranca();
  auto c = Conectado();
  c->Atributo(SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF);
  EXPECT_TRUE(c->Ejecuta(u"INSERT INTO t VALUES (1)").Ok());
  const Resultado r = c->Termina(SQL_COMMIT);
  EXPECT_TRUE(r.Ok()) << r.Texto();
  c->Atributo(SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_ON);
  EXPECT_TRUE(c->Ejecuta(u"USE ZEFI").Ok());
}

// Raw bytes: a bad message closes that connection and nothing else.
int ConectaCrudo(uint16_t puerto) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in dir{};
  dir.sin_family = AF_INET;
  dir.sin_port = htons(puerto);
  dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0) {
    ::close(fd);
    // On success the caller owns the descriptor and has to close it.
    return -1;
  }
  // Without a limit, a server that wrongly kept the connection open would block recv forever.
  // After 10 seconds recv fails instead, and CerradaPorElServidor returns false.
  timeval espera{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &espera, sizeof espera);
  return fd;
}

// True when the server closed the connection (after whatever it answered).
bool CerradaPorElServidor(int fd) {
  char buf[4096];
  while (true) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n == 0) return true;
    // A reset also counts as closed: TCP sends one when a socket is closed with unread data. A
    // timeout does not count.
    if (n < 0) return errno == ECONNRESET;
  }
}

// Builds the 8-byte header and appends the payload. The length is big-endian and includes the
// header: "ab" gives 10, bytes 00 0A. A nonzero largoDeclarado replaces the true length to make a
// false header. The field has 16 bits, so a payload can have at most 65,527 bytes.
std::string Paquete(uint8_t tipo, uint8_t estado, const std::string& carga, size_t largoDeclarado = 0) {
  const size_t largo = largoDeclarado ? largoDeclarado : carga.size() + 8;
  std::string p = {static_cast<char>(tipo),
                   static_cast<char>(estado),
                   static_cast<char>(largo >> 8),
                   static_cast<char>(largo & 0xFF),
                   0,
                   0,
                   1,
                   0};
  return p + carga;
}

TEST_F(Standin, EntradaMalFormadaCierraLaConexion) {
  Arranca();
  auto sano = Conectado();
  // The first byte declares 100, the real size, so the length is right and the user field is what
  // fails: it starts at 200, outside the message.
  std::string login7(100, '\0');
  login7[0] = 100;
  login7[40] = static_cast<char>(200);  // user name beyond the message
  login7[42] = 10;
  // Status 1 marks the last packet of a message. The case where the type changes sends 0 first, so
  // the server is still waiting for the rest of the same message when another type arrives.
  struct Caso {
    const char* nombre;
    std::string bytes;
  } casos[] = {
      {"length below the header", Paquete(0x12, 1, "", 4)},
      {"batch before login", Paquete(0x01, 1, std::string(30, 'a'))},
      {"unknown type", Paquete(0x7F, 1, "")},
      {"type changes inside a message", Paquete(0x12, 0, "ab") + Paquete(0x10, 1, "cd")},
      {"short LOGIN7", Paquete(0x10, 1, std::string(20, '\0'))},
      {"LOGIN7 field out of bounds", Paquete(0x10, 1, login7)},
  };
  for (const auto& caso : casos) {
    const int fd = ConectaCrudo(servidor_->Puerto());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::send(fd, caso.bytes.data(), caso.bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(caso.bytes.size()));
    EXPECT_TRUE(CerradaPorElServidor(fd)) << caso.nombre;
    ::close(fd);
  }
  EXPECT_TRUE(sano->Ejecuta(u"USE ZEFI").Ok());
}

// A message may be as long as SQL Server takes, 65,536 packets of the
// negotiated size (before the login 4 KB: 256 MiB); one that never ends is
// cut there.
TEST_F(Standin, MensajeSinFinSeCortaAlLlegarAlLimite) {
  Arranca();
  const int fd = ConectaCrudo(servidor_->Puerto());
  ASSERT_GE(fd, 0);
  // Status 0 says that more follows, and 65,535 is the largest length the header can declare. The
  // cap works on bytes: some 4,096 of these packets reach it, far fewer than 65,536.
  const std::string paquete = Paquete(0x12, 0, std::string(65535 - 8, 'z'));
  std::string rafaga;
  for (int i = 0; i < 16; ++i) rafaga += paquete;
  constexpr size_t kLimite = size_t{65536} * 4096;
  bool cerrada = false;
  size_t enviado = 0;
  // Sending stops 16 MiB past the cap, so a server without one fails the test instead of keeping
  // it in an endless loop.
  for (; enviado < kLimite + (16u << 20) && !cerrada; enviado += rafaga.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // would end the test process.
    cerrada = ::send(fd, rafaga.data(), rafaga.size(), MSG_NOSIGNAL) <= 0;
  }
  EXPECT_TRUE(cerrada || CerradaPorElServidor(fd)) << "the server kept reading past the cap";
  // What the sockets hold on the way is far less than this margin.
  EXPECT_GT(enviado, kLimite - (32u << 20)) << "the server cut the message before the cap";
  ::close(fd);
  auto c = Conectado();
  EXPECT_TRUE(c->Ejecuta(u"USE ZEFI").Ok());
}

}  // namespace
