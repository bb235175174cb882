// The in-memory host that the other areas' tests rely on.
#include <gtest/gtest.h>

#include "fakes/entorno_memoria.h"
#include "platform/errores.h"

namespace zefi {
namespace {

// A programmed failure leaves the file untouched and is used up by the call it hits. With a count
// of 1, the first deletion is refused and the second succeeds, although it spells the path in
// other letter case.
TEST(EntornoMemoria, FallaLasVecesPedidas) {
  EntornoMemoria e;
  e.PonTexto(QStringLiteral("C:\\a.txt"), QStringLiteral("x"));
  e.FallaEn(QStringLiteral("BorraArchivo"), errores::Crea(errores::kPermisoDenegado), 1);
  Estado primera = e.BorraArchivo(QStringLiteral("C:\\a.txt"));
  ASSERT_FALSE(primera.ok());
  EXPECT_EQ(primera.fallo().numero, errores::kPermisoDenegado);
  EXPECT_TRUE(e.Archivo(QStringLiteral("C:\\a.txt")).has_value());
  EXPECT_TRUE(e.BorraArchivo(QStringLiteral("c:\\A.TXT")).ok());

  // No count is given, so the default of -1 applies and both calls below fail.
  e.FallaEn(QStringLiteral("NombreEquipo"), errores::Crea(errores::kErrorES));
  EXPECT_FALSE(e.NombreEquipo().ok());
  EXPECT_FALSE(e.NombreEquipo().ok());
  // Failed calls are recorded like successful ones, with the path spelled as the caller gave it.
  // PonTexto and Archivo leave no entry.
  EXPECT_EQ(e.Llamadas(), (QStringList{"BorraArchivo C:\\a.txt", "BorraArchivo c:\\A.TXT", "NombreEquipo",
                                       "NombreEquipo"}));
}

// The failure is programmed after the reader was handed out and has already read a line, so the
// reader has to ask the host at each read, not just when opened.
TEST(EntornoMemoria, LecturaConFalloInyectado) {
  EntornoMemoria e;
  e.PonArchivo(QStringLiteral("C:\\s.sql"), "uno\r\ndos");
  auto lector = e.AbreLectura(QStringLiteral("C:\\S.SQL"));
  ASSERT_TRUE(lector.ok());
  EXPECT_EQ(lector.valor()->LeeLinea().valor(), "uno");
  e.FallaEn(QStringLiteral("LeeLinea"), errores::Crea(errores::kErrorES), 1);
  auto linea = lector.valor()->LeeLinea();
  ASSERT_FALSE(linea.ok());
  EXPECT_EQ(linea.fallo().numero, errores::kErrorES);
}

TEST(EntornoMemoria, OcultosSoloLecturaYCarpetas) {
  EntornoMemoria e;
  // Putting this file also makes C:\ZEFI exist, which the append to log.txt below depends on.
  e.PonArchivo(QStringLiteral("C:\\ZEFI\\oculto.sql"), "x\r\n", /*oculto=*/true);
  e.PonArchivo(QStringLiteral("C:\\RegDLL.bat"), "r", false, /*soloLectura=*/true);
  e.PonTexto(QStringLiteral("C:\\Otro.bat"), QStringLiteral("o"));
  // A hidden file is reported as not existing, yet it can still be opened by its path.
  EXPECT_FALSE(e.ExisteArchivo(QStringLiteral("C:\\ZEFI\\oculto.sql")));
  EXPECT_TRUE(e.AbreLectura(QStringLiteral("C:\\ZEFI\\oculto.sql")).ok());
  EXPECT_EQ(e.BorraArchivo(QStringLiteral("C:\\RegDLL.bat")).fallo().numero, errores::kPermisoDenegado);
  // Nothing has put C:\NoHay in place, and creating a file does not create its folder.
  EXPECT_EQ(e.CreaArchivo(QStringLiteral("C:\\NoHay\\a.txt"), QStringLiteral("x")).fallo().numero,
            errores::kRutaNoEncontrada);
  // Appending creates the missing file, and the euro sign is stored as the single code page byte
  // 0x80, not as UTF-8.
  ASSERT_TRUE(e.AgregaArchivo(QStringLiteral("C:\\ZEFI\\log.txt"), QStringLiteral("\u20ac")).ok());
  EXPECT_EQ(*e.Archivo(QStringLiteral("C:\\ZEFI\\LOG.TXT")), QByteArray("\x80"));

  // A read-only batch is not replaced; one replaced since its start is
  // not deleted when the first one ends.
  EXPECT_EQ(e.IniciaLote(QStringLiteral("C:\\RegDLL.bat"), "n").fallo().numero, errores::kPermisoDenegado);
  ASSERT_TRUE(e.IniciaLote(QStringLiteral("C:\\Otro.bat"), "uno").ok());
  ASSERT_TRUE(e.IniciaLote(QStringLiteral("C:\\Nuevo.bat"), "n").ok());
  e.PonArchivo(QStringLiteral("C:\\Otro.bat"), "dos");
  // The refused start of RegDLL.bat was not kept, so index 0 is Otro.bat, still holding the bytes
  // it was started with and not the later "dos".
  EXPECT_EQ(e.Iniciados().at(0).contenido, QByteArray("uno"));
  e.TerminaIniciados();
  EXPECT_EQ(e.Archivo(QStringLiteral("C:\\RegDLL.bat")), QByteArray("r"));
  EXPECT_EQ(e.Archivo(QStringLiteral("C:\\Otro.bat")), QByteArray("dos"));
  EXPECT_FALSE(e.Archivo(QStringLiteral("C:\\Nuevo.bat")).has_value());
}

}  // namespace
}  // namespace zefi
