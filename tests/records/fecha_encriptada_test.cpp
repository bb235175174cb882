/*
 * Checks that EncriptaFecha encrypts today's date and hands it to the registry writer, and that a
 * failure on the way leaves one log line and sets HayError. Each test builds a new Banco, alters
 * its catalog, environment or scene before the call, then reads the outcome from the recorded
 * writes, counters and log. The cipher and the writer are registered separately, so either can
 * fail alone.
 */
#include "records/fecha_encriptada.h"

#include <gtest/gtest.h>

#include <functional>

#include "fakes/mundo.h"
#include "settings/claves.h"
#include "settings/fabricas.h"

namespace zefi {
namespace {

// Counts the writers that the catalog makes.
struct Banco : pruebas::Mundo {
  int escritoresCreados = 0;

  Banco() {
    // The lambda captures this, so a Banco must stay in place while its catalog can call it.
    // Counting at creation tells a writer never requested from one whose write failed.
    catalogo.Registra(clases::kEscritorRegistro, [this] {
      ++escritoresCreados;
      return std::make_unique<pruebas::EscritorFalso>(escena);
    });
  }
};

// Matches the fake clock's fixed reading; the log assertions depend on it.
const QString kEntrada = QStringLiteral("08/10/2013|15:42:43|");

TEST(EncriptaFecha, GuardaLaFechaDeHoyCifradaConElSeparadorRegional) {
  for (QChar sep : {QChar(u'/'), QChar(u'.'), QChar(u'-')}) {
    Banco b;
    b.catalogo.Registra(clases::kCifrador, [] { return CreaCifradorSodium(); });
    b.entorno.PonSeparadorFecha(sep);
    EncriptaFecha(b.c);
    ASSERT_EQ(b.escena->escrituras.size(), 1u);
    EXPECT_EQ(b.escena->escrituras[0].first, QStringLiteral("ZEFI\\FechaEncript"));
    QString cifrada = b.escena->escrituras[0].second;
    const QString hoy = QStringLiteral("08") + sep + QStringLiteral("10") + sep + QStringLiteral("2013");
    EXPECT_FALSE(cifrada.contains(hoy));
    // A second cipher object decrypts with the same key, so the stored text needs nothing kept by
    // the first. With "." as separator the result is 08.10.2013.
    auto claro = CreaCifradorSodium()->EncryptDecrypt(cifrada, claves::Fecha(), false, 1);
    ASSERT_TRUE(claro.ok()) << qPrintable(claro.fallo().descripcion);
    EXPECT_EQ(claro.valor(), hoy);
    EXPECT_FALSE(b.c.HayError);
    EXPECT_TRUE(b.entorno.Archivos().isEmpty());
  }
}

TEST(EncriptaFecha, LiberaElCifradorTrasEscribir) {
  Banco b;
  EncriptaFecha(b.c);
  EXPECT_EQ(b.escena->escrituras.size(), 1u);
  EXPECT_EQ(b.escena->cifradoresCreados, 1);
  // Checked while b is still alive, so the release comes from the call and not from tearing down
  // the Banco.
  EXPECT_EQ(b.escena->cifradoresLiberados, 1);
}

TEST(EncriptaFecha, FallosDelCifradorNoLlamanAlEscritor) {
  const QString prefijo = QStringLiteral("Error en EncriptaFecha. Descripci\u00f3n del error: ");
  struct Caso {
    const char* nombre;
    std::function<void(Banco&)> prepara;
    QString descripcion;
  };
  const Caso casos[] = {
      {"sin cifrador", [](Banco& b) { b.catalogo.Quita(clases::kCifrador); },
       QStringLiteral("El componente ActiveX no puede crear el objeto: SEGURIDAD.CCrypto")},
      {"cifrado",
       [](Banco& b) {
         b.escena->falloCifrado = Fallo{5001, QStringLiteral("clave no v\u00e1lida")};
       },
       QStringLiteral("clave no v\u00e1lida")},
  };
  for (const Caso& caso : casos) {
    Banco b;
    caso.prepara(b);
    EncriptaFecha(b.c);
    EXPECT_EQ(b.LineasLog(), QStringList{kEntrada + prefijo + caso.descripcion}) << caso.nombre;
    EXPECT_TRUE(b.c.HayError) << caso.nombre;
    EXPECT_EQ(b.escritoresCreados, 0) << caso.nombre;
    EXPECT_TRUE(b.escena->escrituras.empty()) << caso.nombre;
    // Compared with each other rather than with 1, because no cipher is made when none is
    // registered.
    EXPECT_EQ(b.escena->cifradoresCreados, b.escena->cifradoresLiberados) << caso.nombre;
  }
}

TEST(EncriptaFecha, FallosDelEscritorSoloDanSuPropiaLinea) {
  const QString prefijo = QStringLiteral("Error en escribeValorEnRegistry. Descripci\u00f3n del error: ");
  struct Caso {
    const char* nombre;
    std::function<void(Banco&)> prepara;
    QString descripcion;
  };
  const Caso casos[] = {
      {"sin escritor", [](Banco& b) { b.catalogo.Quita(clases::kEscritorRegistro); },
       QStringLiteral("El componente ActiveX no puede crear el objeto: SysRegistry.clsRegistry")},
      {"escritura",
       [](Banco& b) {
         b.escena->falloEscritura = Fallo{5002, QStringLiteral("sin acceso")};
       },
       QStringLiteral("sin acceso")},
  };
  for (const Caso& caso : casos) {
    Banco b;
    caso.prepara(b);
    EncriptaFecha(b.c);
    // Comparing the whole list proves that EncriptaFecha adds no second line under its own prefix.
    EXPECT_EQ(b.LineasLog(), QStringList{kEntrada + prefijo + caso.descripcion}) << caso.nombre;
    EXPECT_TRUE(b.c.HayError) << caso.nombre;
    EXPECT_EQ(b.escena->cifradoresCreados, 1) << caso.nombre;
    EXPECT_EQ(b.escena->cifradoresLiberados, 1) << caso.nombre;
  }
}

TEST(EscribeValorEnRegistry, GuardaElTextoEnteroEnLaCarpetaDelLog) {
  Banco b;
  // The folder must exist in the environment as well as in CarpetaLog, or the entry would be lost.
  b.entorno.PonCarpeta(QStringLiteral("C:\\Log\\"));
  b.c.CarpetaLog = QStringLiteral("C:\\Log\\");
  escribeValorEnRegistry(b.c, QStringLiteral("a|b c\u00f1"));
  ASSERT_EQ(b.escena->escrituras.size(), 1u);
  EXPECT_EQ(b.escena->escrituras[0].second, QStringLiteral("a|b c\u00f1"));

  b.escena->falloEscritura = Fallo{5002, QStringLiteral("x")};
  escribeValorEnRegistry(b.c, QStringLiteral("v"));
  // The name carries the date as year, month, day: 08/10/2013 gives 20131008.
  EXPECT_EQ(b.entorno.Archivos(),
            QStringList{QStringLiteral("C:\\Log\\errLogFileBDAct2_9_6_1-20131008.txt")});
}

}  // namespace
}  // namespace zefi
