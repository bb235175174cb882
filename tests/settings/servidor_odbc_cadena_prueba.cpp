// The connection string and the reading of diagnostics, without a server.
#include <gtest/gtest.h>

#include "platform/errores.h"
#include "settings/servidor_odbc.h"

namespace zefi::odbc {
namespace {

// Checks three steps that need no live connection: choosing a quoting rule from the template,
// filling the template with the server, user and password, and turning diagnostic records into one
// Fallo. The templates below stand for the three rules that ReglaDe tells apart, and
// CadenaConexion's expected results differ by rule in how they treat '}'. Most tests are tables
// run by a loop, with the case name or the template added to failure messages.
const QString kFreeTds = QStringLiteral("DRIVER={FreeTDS};SERVER={servidor};UID={usuario};PWD={clave}");
const QString kMicrosoft =
    QStringLiteral("DRIVER={ODBC Driver 18 for SQL Server};SERVER={servidor};UID={usuario};PWD={clave};");
// There is no DRIVER keyword here, so the driver's way of quoting '}' cannot be known from the
// template.
const QString kDsn = QStringLiteral("DSN=zefi;UID={usuario};PWD={clave};");

TEST(CadenaConexion, EscribeCadaCampoEntreLlavesSegunElControlador) {
  // Each value is wrapped in braces, so ';' and '=' inside it are harmless. FreeTDS takes '}' as
  // it is: "a;b=c}d}}" becomes {a;b=c}d}}}. The Microsoft rule doubles it: "a}b;" becomes {a}}b;}.
  // A driver given by its library path must get the FreeTDS rule too, since "}" yields {}} there.
  // Replacement is a single pass: a server named "{clave}" stays as text and does not pull in the
  // password.
  struct Caso {
    const char* nombre;
    QString plantilla, servidor, usuario, clave, esperada;
  } casos[] = {
      {"FreeTDS, ';' final anadido", kFreeTds, QStringLiteral("srv\\INST"), QStringLiteral("sa"),
       QStringLiteral("x"), QStringLiteral("DRIVER={FreeTDS};SERVER={srv\\INST};UID={sa};PWD={x};")},
      {"FreeTDS, ';' '=' '}' sin tocar", kFreeTds, QStringLiteral("s"), QStringLiteral("u"),
       QStringLiteral("a;b=c}d}}"), QStringLiteral("DRIVER={FreeTDS};SERVER={s};UID={u};PWD={a;b=c}d}}};")},
      {"FreeTDS por libreria",
       QStringLiteral("DRIVER=/usr/lib/odbc/libtdsodbc.so;PWD={clave}"),
       {},
       {},
       QStringLiteral("}"),
       QStringLiteral("DRIVER=/usr/lib/odbc/libtdsodbc.so;PWD={}};")},
      {"Microsoft dobla '}'", kMicrosoft, QStringLiteral("s"), QStringLiteral("u"), QStringLiteral("a}b;"),
       QStringLiteral("DRIVER={ODBC Driver 18 for SQL Server};SERVER={s};UID={u};PWD={a}}b;};")},
      {"campos vacios", kFreeTds, {}, {}, {}, QStringLiteral("DRIVER={FreeTDS};SERVER={};UID={};PWD={};")},
      {"un campo no llega a otro marcador", kFreeTds, QStringLiteral("{clave}"), QStringLiteral("{servidor}"),
       QStringLiteral("p"), QStringLiteral("DRIVER={FreeTDS};SERVER={{clave}};UID={{servidor}};PWD={p};")},
      {"SERVERNAME para freetds.conf",
       QStringLiteral("DRIVER={FreeTDS};SERVERNAME={servidor};UID={usuario};PWD={clave};"),
       QStringLiteral("ZEFI01"), QStringLiteral("sa"), QStringLiteral("p"),
       QStringLiteral("DRIVER={FreeTDS};SERVERNAME={ZEFI01};UID={sa};PWD={p};")},
      {"DSN sin '}'",
       kDsn,
       {},
       QStringLiteral("u"),
       QStringLiteral("a;b"),
       QStringLiteral("DSN=zefi;UID={u};PWD={a;b};")},
  };
  for (const Caso& c : casos) {
    Resultado<QString> r = CadenaConexion(c.plantilla, c.servidor, c.usuario, c.clave);
    ASSERT_TRUE(r.ok()) << c.nombre << ": " << r.fallo().descripcion.toStdString();
    EXPECT_EQ(r.valor(), c.esperada) << c.nombre;
  }
}

TEST(CadenaConexion, RechazaLoQueElControladorNoPuedeLlevarSinNombrarElValor) {
  const QString secreto = QStringLiteral("s3cr3t");
  // For FreeTDS, "};" inside a value would close it early, so "s};PORT=1" would add a PORT keyword
  // of its own. A null character could cut the string short. With a DSN a single '}' is enough to
  // refuse, because no escape is known to work.
  struct Caso {
    const char* nombre;
    QString plantilla, servidor, usuario, clave, campo;
  } casos[] = {
      {"FreeTDS, '};' en la clave", kFreeTds, QStringLiteral("s"), QStringLiteral("u"),
       secreto + QStringLiteral("};UID=x"), QStringLiteral("clave")},
      {"FreeTDS, '};' en el servidor", kFreeTds, QStringLiteral("s};PORT=1"), QStringLiteral("u"), secreto,
       QStringLiteral("servidor")},
      {"nulo en la clave", kMicrosoft, QStringLiteral("s"), QStringLiteral("u"),
       secreto + QChar(u'\0') + u'x', QStringLiteral("clave")},
      {"DSN, '}' en el usuario", kDsn, {}, QStringLiteral("u}"), secreto, QStringLiteral("usuario")},
  };
  for (const Caso& c : casos) {
    Resultado<QString> r = CadenaConexion(c.plantilla, c.servidor, c.usuario, c.clave);
    ASSERT_FALSE(r.ok()) << c.nombre;
    EXPECT_EQ(r.fallo().numero, errores::kArgumentoNoValido) << c.nombre;
    EXPECT_TRUE(r.fallo().descripcion.contains(c.campo)) << c.nombre;
    // The message may name the field but must not carry the password, since error texts can end up
    // on screen or in logs.
    EXPECT_FALSE(r.fallo().descripcion.contains(secreto)) << c.nombre;
  }
}

TEST(CadenaConexion, RechazaMarcadoresQueNoSonValoresCompletos) {
  // Braces quote a value only when they enclose all of it, so a marker must fill the space between
  // '=' and ';'. A prefix such as "tcp:", a suffix such as ",1433" or even one space before the
  // ';' makes the template invalid.
  for (const QString& plantilla : {QStringLiteral("DRIVER={FreeTDS};SERVER=tcp:{servidor};PWD={clave};"),
                                   QStringLiteral("DRIVER={FreeTDS};SERVER={servidor},1433;PWD={clave};"),
                                   QStringLiteral("DRIVER={FreeTDS};PWD={clave} ;")}) {
    Resultado<QString> r =
        CadenaConexion(plantilla, QStringLiteral("s"), QStringLiteral("u"), QStringLiteral("p"));
    EXPECT_FALSE(r.ok()) << plantilla.toStdString();
  }
}

TEST(ReglaDe, LeeElControladorDeLaPlantilla) {
  EXPECT_EQ(ReglaDe(kFreeTds), Llaves::kFreeTds);
  // The keyword and the driver name match in any letter case, with spaces around them ignored.
  EXPECT_EQ(ReglaDe(QStringLiteral("Driver = {freetds} ;SERVER=x")), Llaves::kFreeTds);
  EXPECT_EQ(ReglaDe(kMicrosoft), Llaves::kMicrosoft);
  // Only the DRIVER value decides; the same name under SERVER must not select the FreeTDS rule.
  EXPECT_EQ(ReglaDe(QStringLiteral("SERVER={FreeTDS};DRIVER={SQL Server}")), Llaves::kMicrosoft);
  EXPECT_EQ(ReglaDe(kDsn), Llaves::kDesconocida);
}

TEST(FalloDe, TomaElPrimerErrorYJuntaSusTextos) {
  // SQLSTATE class 01 is information, even though these records carry nonzero native numbers.
  // Errors must therefore be told apart by state, not by number.
  const Diagnostico info{QStringLiteral("01000"), 5701,
                         QStringLiteral("[FreeTDS][SQL Server]Changed database context")};
  const Diagnostico terminada{QStringLiteral("01000"), 3621,
                              QStringLiteral("[FreeTDS][SQL Server]The statement has been terminated.")};
  const Diagnostico dup{QStringLiteral("23000"), 2627,
                        QStringLiteral("[FreeTDS][SQL Server]Violation of PRIMARY KEY.")};
  const Diagnostico fk{QStringLiteral("23000"), 547, QStringLiteral("[FreeTDS][SQL Server] FK conflict.")};
  const Diagnostico login{QStringLiteral("42000"), 18456,
                          QStringLiteral("[FreeTDS][SQL Server]Login failed for user 'sa'.")};
  // A native number of 0 means the server gave no error number of its own.
  const Diagnostico sinConexion{QStringLiteral("08001"), 0,
                                QStringLiteral("[FreeTDS][SQL Server]Unable to connect to data source")};
  const Diagnostico perdida{QStringLiteral("08S01"), 0,
                            QStringLiteral("[FreeTDS][SQL Server]Write to the server failed")};

  // The second argument says whether the call itself failed. When it is false, no records or
  // information alone means no failure.
  EXPECT_FALSE(FalloDe({}, false).has_value());
  EXPECT_FALSE(FalloDe({info, terminada}, false).has_value());

  // The first error sets the number and the texts of all errors follow in order. For {fk,
  // terminada, dup} that is 547, with the 3621 text dropped and the other two joined by a space,
  // their bracketed prefixes and outer spaces removed. A lone error with native number 0 gives
  // kErrorOdbc, and its state goes into the text.
  struct Caso {
    const char* nombre;
    std::vector<Diagnostico> registros;
    int32_t numero;
    QString descripcion;
  } casos[] = {
      {"2627 con 3621", {info, dup, terminada}, 2627, QStringLiteral("Violation of PRIMARY KEY.")},
      {"varios errores en orden",
       {fk, terminada, dup},
       547,
       QStringLiteral("FK conflict. Violation of PRIMARY KEY.")},
      {"login",
       {login, sinConexion},
       18456,
       QStringLiteral("Login failed for user 'sa'. Unable to connect to data source")},
      {"del controlador",
       {perdida},
       errores::kErrorOdbc,
       errores::Descripcion(errores::kErrorOdbc) + QStringLiteral(": 08S01 Write to the server failed")},
  };
  for (const Caso& c : casos) {
    std::optional<Fallo> f = FalloDe(c.registros, true);
    ASSERT_TRUE(f.has_value()) << c.nombre;
    EXPECT_EQ(f->numero, c.numero) << c.nombre;
    EXPECT_EQ(f->descripcion, c.descripcion) << c.nombre;
  }
  // A call that failed with information records only (FreeTDS on a dropped
  // connection) is still a failure, never a success.
  const Diagnostico eof{QStringLiteral("01000"), 20017,
                        QStringLiteral("[FreeTDS][SQL Server]Unexpected EOF from the server")};
  // With no error record to use, the last information record supplies the text: the EOF one, not
  // the change of database. Its number 20017 is not reported as the error number.
  std::optional<Fallo> mudo = FalloDe({info, eof}, true);
  ASSERT_TRUE(mudo.has_value());
  EXPECT_EQ(mudo->numero, errores::kErrorOdbc);
  EXPECT_EQ(mudo->descripcion, errores::Descripcion(errores::kErrorOdbc) +
                                   QStringLiteral(": 01000 Unexpected EOF from the server"));
  // A failed call that left no records at all must still produce a Fallo.
  ASSERT_TRUE(FalloDe({}, true).has_value());
  EXPECT_EQ(FalloDe({}, true)->numero, errores::kErrorOdbc);
}

}  // namespace
}  // namespace zefi::odbc
