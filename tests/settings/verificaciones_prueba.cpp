// The two pre-flight checks against the fake components and an in-memory host.
#include "settings/verificaciones.h"

#include <gtest/gtest.h>

#include "fakes/mundo.h"
#include "platform/errores.h"

namespace zefi {
namespace {

using pruebas::Escena;

// This computer is ZEFI01; record Dos names an instance on it, record Uno
// another computer; the server holds both databases.
struct Banco : pruebas::Mundo {
  Banco() {
    c.lector = std::make_unique<pruebas::LectorFalso>(escena);
    c.servidor = std::make_unique<pruebas::ServidorFalso>(escena);
    entorno.PonNombreEquipo(QStringLiteral("ZEFI01"));
    // The instance after the backslash belongs to the server field: the machine check leaves it
    // out, while Connect receives the field whole.
    escena->registro[QStringLiteral("DatosServerDos")] =
        QStringLiteral("ZEFI01\\SQL2019|sa|cifrado(p4ss)|Vudodiziz");
    escena->registro[QStringLiteral("DatosServerUno")] = QStringLiteral("OTRA|otro|cifrado(x)|ZEFICT");
    escena->basesDatos = {QStringLiteral("Vudodiziz"), QStringLiteral("ZEFICT")};
  }

  // Lines of the error log (written with the empty folder at start-up).
  QStringList LineasError() const {
    QStringList lineas;
    for (const QString& ruta : entorno.Archivos()) {
      // Other files of the host are passed over, so the result holds error lines only.
      if (!ruta.startsWith(QStringLiteral("errLogFileBDAct2_9_6_1-"))) continue;
      // Keeps everything from the third field on, later bars included: "08/10/2013|15:42:43|Error
      // x" gives "Error x".
      for (const QString& l : entorno.Texto(ruta).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        lineas << l.section(u'|', 2);  // after date and time
    }
    return lineas;
  }
};

// Compared letter for letter with the logged line, so the spelling here has to follow the message
// that the program writes.
const QString kMaquian =
    QStringLiteral("Error al verificar el nombre de la m\u00e1quian. Descripci\u00f3n del error: ");
const QString kBases = QStringLiteral("Error al verificar las bases de datos. Descripci\u00f3n del error: ");

TEST(VerificaNombreMaquina, ComparaLaParteDeMaquinaSinDistinguirMayusculas) {
  // The cases fix the rule: what stands before the backslash is compared without regard to case.
  // Blanks around the computer's name are ignored, but those in the record count, so "ZEFI01 "
  // does not match. Aliases, addresses and a port are not resolved, and an equal instance name, as
  // in "OTRA\ZEFI01", does not help.
  struct Caso {
    QString servidor, equipo;
    bool esperado;
  } casos[] = {
      {QStringLiteral("zefi01\\SQL2019"), QStringLiteral("ZEFI01"), true},
      {QStringLiteral("ZEFI01"), QStringLiteral("zefi01"), true},
      {QStringLiteral("ZEFI01\\"), QStringLiteral("ZEFI01"), true},
      {QStringLiteral("ZEFI01"), QStringLiteral("  ZEFI01 "), true},
      {QStringLiteral("ZEFI01 "), QStringLiteral("ZEFI01"), false},
      {QStringLiteral(" ZEFI01\\I"), QStringLiteral("ZEFI01"), false},
      {QStringLiteral("."), QStringLiteral("ZEFI01"), false},
      {QStringLiteral("(local)"), QStringLiteral("ZEFI01"), false},
      {QStringLiteral("192.168.1.10"), QStringLiteral("ZEFI01"), false},
      {QStringLiteral("ZEFI01,1433"), QStringLiteral("ZEFI01"), false},
      {QStringLiteral("OTRA\\ZEFI01"), QStringLiteral("ZEFI01"), false},
  };
  for (const Caso& caso : casos) {
    // A new bench for each case, so no log line or flag carries over.
    Banco b;
    b.escena->registro[QStringLiteral("DatosServerDos")] =
        caso.servidor + QStringLiteral("|sa|cifrado(p)|BD");
    b.entorno.PonNombreEquipo(caso.equipo);
    EXPECT_EQ(VerificaNombreMaquina(b.c), caso.esperado) << caso.servidor.toStdString();
    // Holds the server field as written in the record, instance and blanks included, and is set
    // whether or not the machine matches.
    EXPECT_EQ(b.c.ServidorDos, caso.servidor);
    // Another computer is noted for the closing line, which the log does not tell.
    EXPECT_EQ(b.c.OtraMaquina, caso.esperado ? QString() : caso.equipo);
    EXPECT_TRUE(b.LineasError().isEmpty());
    EXPECT_TRUE(b.pantalla.mensajes.empty());
    // Another machine is an ordinary answer and not an error; the next test covers the failures.
    EXPECT_FALSE(b.c.HayError);
  }
}

TEST(VerificaNombreMaquina, UnFalloSeAnotaYDaFalso) {
  {
    Banco b;
    // An empty record has no server field to read, which is reported as a subscript out of range.
    b.escena->registro[QStringLiteral("DatosServerDos")] = QString();
    EXPECT_FALSE(VerificaNombreMaquina(b.c));
    EXPECT_EQ(b.LineasError(),
              QStringList{kMaquian + errores::Descripcion(errores::kSubindiceFueraDeIntervalo)});
    EXPECT_TRUE(b.c.HayError);
  }
  {
    Banco b;
    b.entorno.FallaEn(QStringLiteral("NombreEquipo"), Fallo{5, QStringLiteral("sin nombre")});
    EXPECT_FALSE(VerificaNombreMaquina(b.c));
    // Only the description is logged; the number 5 does not appear in the line.
    EXPECT_EQ(b.LineasError(), QStringList{kMaquian + QStringLiteral("sin nombre")});
    EXPECT_TRUE(b.c.HayError);
  }
  {
    Banco b;
    b.escena->falloLectura = Fallo{5002, QStringLiteral("registro roto")};
    EXPECT_FALSE(VerificaNombreMaquina(b.c));
    EXPECT_EQ(b.LineasError(), QStringList{kMaquian + QStringLiteral("registro roto")});
    // A check that failed says nothing about which machine this is, so the name kept for a
    // mismatch stays empty.
    EXPECT_TRUE(b.c.OtraMaquina.isEmpty());
  }
}

TEST(VerificaNombreBasesDatos, ConectaConElRegistroDosYBuscaAmbasBases) {
  Banco b;
  EXPECT_TRUE(VerificaNombreBasesDatos(b.c));
  // The order is part of the test: the connection uses record Dos with its password deciphered,
  // then each database is looked up through a collection of its own and its Name is read.
  EXPECT_EQ(b.escena->llamadasServidor,
            (QStringList{QStringLiteral("Connect ZEFI01\\SQL2019|sa|p4ss"), QStringLiteral("Databases"),
                         QStringLiteral("Item Vudodiziz"), QStringLiteral("Name Vudodiziz"),
                         QStringLiteral("Databases"), QStringLiteral("Item ZEFICT"),
                         QStringLiteral("Name ZEFICT")}));
  // The field list ends up holding record Uno, the second of the two to be read.
  EXPECT_EQ(b.c.CamposServer, QStringLiteral("OTRA|otro|cifrado(x)|ZEFICT").split(u'|'));
  EXPECT_EQ(b.escena->cifradoresCreados, 1);
  // The one cipher created is also released, so it does not outlive the check.
  EXPECT_EQ(b.escena->cifradoresLiberados, 1);
  EXPECT_TRUE(b.LineasError().isEmpty());
  EXPECT_TRUE(b.pantalla.mensajes.empty());
  // The check leaves the connection open on success.
  EXPECT_TRUE(b.escena->conectado);
}

TEST(VerificaNombreBasesDatos, UnaBaseQueFaltaSeMuestraConSuNombre) {
  // Each round removes one of the two databases, so the message has to name the one that is
  // missing and not a fixed one.
  for (const QString& falta : {QStringLiteral("Vudodiziz"), QStringLiteral("ZEFICT")}) {
    Banco b;
    b.escena->basesDatos.remove(falta);
    EXPECT_FALSE(VerificaNombreBasesDatos(b.c));
    ASSERT_EQ(b.pantalla.mensajes.size(), 1u);
    EXPECT_EQ(b.pantalla.mensajes[0].texto,
              QStringLiteral("No se encuentra la base de datos ") + falta +
                  QStringLiteral("\r\nNo se realizar\u00e1 la actualizacion en la base de datos"));
    EXPECT_EQ(b.pantalla.mensajes[0].icono, Icono::Critico);
    EXPECT_TRUE(b.pantalla.mensajes[0].titulo.isEmpty());
    EXPECT_TRUE(b.LineasError().isEmpty());
    EXPECT_FALSE(b.c.HayError);
    EXPECT_EQ(b.escena->cifradoresLiberados, 1);
    // The connection stays open on this path too; the check does not close it.
    EXPECT_FALSE(b.escena->llamadasServidor.contains(QStringLiteral("DisConnect")));
  }
}

TEST(VerificaNombreBasesDatos, OtrosFallosSeAnotanSinMensajeNiClave) {
  struct Caso {
    const char* nombre;
    std::function<void(Banco&)> prepara;
    QString descripcion;
    // Whether a connection was attempted, which shows how far the check got before it failed.
    bool conecta;
  } casos[] = {
      {"clave equivocada",
       [](Banco& b) {
         b.escena->falloConexion = Fallo{18456, QStringLiteral("Login failed for user 'sa'.")};
       },
       QStringLiteral("Login failed for user 'sa'."), true},
      {"una clave cuyas letras tiene el texto del servidor",
       [](Banco& b) {
         // The password "a" is also a letter of "failed", and the server's text still has to be
         // logged whole.
         b.escena->registro[QStringLiteral("DatosServerDos")] =
             QStringLiteral("ZEFI01|sa|cifrado(a)|Vudodiziz");
         b.escena->falloConexion = Fallo{18456, QStringLiteral("Login failed for user 'sa'.")};
       },
       QStringLiteral("Login failed for user 'sa'."), true},
      {"registro de dos campos",
       [](Banco& b) { b.escena->registro[QStringLiteral("DatosServerDos")] = QStringLiteral("ZEFI01|sa"); },
       errores::Descripcion(errores::kSubindiceFueraDeIntervalo), false},
      {"registro de tres campos",
       [](Banco& b) {
         // Server, user and password are there, so the connection is made and only the missing
         // database field fails. With two fields, in the case above, the password is already
         // missing and no connection is tried.
         b.escena->registro[QStringLiteral("DatosServerDos")] = QStringLiteral("ZEFI01|sa|cifrado(p)");
       },
       errores::Descripcion(errores::kSubindiceFueraDeIntervalo), true},
      {"registro uno de tres campos",
       [](Banco& b) {
         // Record Dos is complete here, so the connection is made before the short record Uno
         // causes the failure.
         b.escena->registro[QStringLiteral("DatosServerUno")] = QStringLiteral("ZEFI01|sa|cifrado(p)");
       },
       errores::Descripcion(errores::kSubindiceFueraDeIntervalo), true},
      {"cifrado",
       [](Banco& b) {
         // Deciphering comes before connecting, so this failure leaves the server uncalled.
         b.escena->falloCifrado = Fallo{5001, QStringLiteral("clave rota")};
       },
       QStringLiteral("clave rota"), false},
      {"sin cifrador en el catalogo", [](Banco& b) { b.catalogo.Quita(clases::kCifrador); },
       errores::Crea(errores::kNoSePuedeCrearObjeto, clases::kCifrador).descripcion, false},
  };
  for (const Caso& caso : casos) {
    Banco b;
    caso.prepara(b);
    EXPECT_FALSE(VerificaNombreBasesDatos(b.c)) << caso.nombre;
    // Exactly one line for each failure, with the description unchanged behind the fixed prefix.
    EXPECT_EQ(b.LineasError(), QStringList{kBases + caso.descripcion}) << caso.nombre;
    EXPECT_TRUE(b.c.HayError) << caso.nombre;
    EXPECT_TRUE(b.pantalla.mensajes.empty()) << caso.nombre;
    // Compared with each other and not with 1, because no cipher is created when the catalogue has
    // none.
    EXPECT_EQ(b.escena->cifradoresCreados, b.escena->cifradoresLiberados) << caso.nombre;
    // The blank after "Connect" matches the recorded call with its arguments and leaves out
    // "DisConnect".
    EXPECT_EQ(!b.escena->llamadasServidor.filter(QStringLiteral("Connect ")).isEmpty(), caso.conecta)
        << caso.nombre;
    EXPECT_FALSE(b.LineasError().join(u' ').contains(QStringLiteral("p4ss"))) << caso.nombre;
  }
}

}  // namespace
}  // namespace zefi
