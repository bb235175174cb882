// The look over a script file for the check-only start, held against the
// runner itself: for every file the batches it counts are the ones the
// runner sends, and a file the runner refuses is refused at the same line.
#include "scripts/revisa_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fakes/mundo.h"
#include "platform/errores.h"
#include "scripts/ejecuta_script.h"

namespace zefi {
namespace {

using pruebas::Mundo;
// The encoding the reader names: a code page goes by its own name.
constexpr const char* kCodigoPagina = "*";

QByteArray Utf16LE(const QString& s) {
  QByteArray b("\xFF\xFE", 2);
  b.append(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
  return b;
}

struct Caso {
  const char* nombre;
  QByteArray archivo;
  int32_t tamPaquete;
  const char* codificacion;  // empty: the reader could not tell
  bool cortaEnLf;
  int64_t lineaRechazo;  // 0: the file runs whole
};

TEST(ExaminaScript, CuentaYRechazaComoLaCorrida) {
  const QByteArray cabe(32760, 'w');  // with 1-byte packets a batch takes 32,768 characters
  const std::vector<Caso> casos = {
      {"CR LF en el codigo de pagina", "A\r\nGO\r\nDescripci\xF3n\r\nB\r\nexit\r\nGO\r\nC", 4096,
       kCodigoPagina, false, 0},
      {"UTF-8 sin marca, solo LF", "SET @d = 'Descripci\xC3\xB3n'\nGO\n\n\nGO\nB\n", 4096, "UTF-8", true, 0},
      {"marca UTF-8, CR solos", "\xEF\xBB\xBFGO\rA\rB\rgo\r", 4096, "UTF-8 con marca", false, 0},
      {"UTF-16LE", Utf16LE(QStringLiteral("A\r\nGO\r\nB \u00f1\r\n")), 4096, "UTF-16LE", false, 0},
      {"solo separadores", "GO\r\nEXIT\r\n", 4096, kCodigoPagina, false, 0},
      {"vacio: falla la primera lectura", "", 4096, kCodigoPagina, true, 1},
      {"UTF-16 impar", Utf16LE(QStringLiteral("A\r\nGO\r\n")) + 'x', 4096, "UTF-16LE", false, 1},
      {"lote demasiado largo tras otros", "A\r\nGO\r\n" + cabe + "\r\n" + "xxxxxxxxxxxx\r\nGO\r\nB", 1,
       kCodigoPagina, false, 3},
      {"linea enorme sola", "A\r\nGO\r\nGO\r\n" + QByteArray(100'000, 'z'), 1, kCodigoPagina, false, 4},
      {"justo cabe", "A\r\nEXIT\r\n" + cabe + "\r\nxxxx\r\nGO\r\nB", 1, kCodigoPagina, false, 0},
      // The runner stops at the NUL's line, before the batch grows too long.
      {"nulo y despues demasiado largo",
       "A\r\nGO\r\n" + QByteArray("B\0\r\n", 4) + cabe + "\r\nxxxxxxxxxxxx\r\nGO\r\n", 1, kCodigoPagina,
       false, 3},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    Mundo esc;
    esc.ListoParaScripts();
    esc.escena->tamPaquete = caso.tamPaquete;
    const QString ruta = esc.c.CarpetaScripts + kScriptDos;
    esc.entorno.PonArchivo(ruta, caso.archivo);

    const ExamenScript r = ExaminaScript(esc.entorno, ruta, caso.tamPaquete);
    EjecutaScript(esc.c, ruta, 2);
    const QStringList enviados = esc.Ejecutados(Mundo::kBaseDos);

    EXPECT_TRUE(r.existe);
    if (QLatin1String(caso.codificacion) == QLatin1String(kCodigoPagina)) {
      EXPECT_FALSE(r.forma.codificacion.isEmpty() || r.forma.codificacion.startsWith(QLatin1String("UTF")))
          << r.forma.codificacion.toStdString();
    } else {
      EXPECT_EQ(r.forma.codificacion, QString::fromUtf8(caso.codificacion));
    }
    if (caso.lineaRechazo != 1) {  // line ends are known once a line has been read
      EXPECT_EQ(r.forma.finEnLf, caso.cortaEnLf);
    }
    EXPECT_EQ(r.lotes, enviados.size());
    qsizetype masLargo = 0;
    for (const QString& l : enviados) masLargo = std::max(masLargo, l.size());
    EXPECT_EQ(r.loteMasLargo, masLargo);
    EXPECT_EQ(r.rechazo.has_value(), caso.lineaRechazo != 0);
    EXPECT_EQ(esc.c.HayError, caso.lineaRechazo != 0);
    if (!r.rechazo) continue;
    EXPECT_EQ(r.lineaRechazo, caso.lineaRechazo);
    // The runner logs the same failure, after the batch text it had collected.
    EXPECT_TRUE(esc.LogErrores().contains(r.rechazo->MensajeLog({})))
        << esc.LogErrores().left(300).toStdString() << "\n" << r.rechazo->descripcion.toStdString();
  }
}

TEST(ExaminaScript, ElLoteMasLargoYSuLinea) {
  Mundo esc;
  esc.ListoParaScripts();
  const QString ruta = esc.c.CarpetaScripts + kScriptUno;
  esc.entorno.PonArchivo(ruta, "A\r\nGO\r\nGO\r\nBB\r\nCCC\r\nGO\r\nD\r\n");
  const ExamenScript r = ExaminaScript(esc.entorno, ruta, 4096);
  EXPECT_EQ(r.lineas, 7);
  EXPECT_EQ(r.lotes, 3);
  EXPECT_EQ(r.loteMasLargo, 9);  // "BB\r\nCCC\r\n"
  EXPECT_EQ(r.lineaLoteMasLargo, 4);
}

TEST(ExaminaScript, UnLoteConNulSeNombraPorSuPrimeraLinea) {
  Mundo esc;
  esc.ListoParaScripts();
  const QString ruta = esc.c.CarpetaScripts + kScriptDos;
  esc.entorno.PonArchivo(ruta, QByteArray("A\r\nGO\r\nB\r\nC\0D\r\nGO\r\nE", 20));
  const ExamenScript r = ExaminaScript(esc.entorno, ruta, 4096);
  EXPECT_EQ(r.lotes, 1);
  ASSERT_TRUE(r.rechazo.has_value());
  EXPECT_EQ(r.lineaRechazo, 3);
  EXPECT_TRUE(r.rechazo->descripcion.contains(QStringLiteral("l\u00ednea 3 contiene un car\u00e1cter nulo (U+0000)")));
}

TEST(ExaminaScript, UnArchivoQueNoEstaNoSeLee) {
  Mundo esc;
  esc.ListoParaScripts();
  const QString ruta = esc.c.CarpetaScripts + kScriptDos;
  esc.entorno.PonArchivo(ruta, "A\r\n", /*oculto=*/true);  // hidden: the run takes it as missing
  const ExamenScript r = ExaminaScript(esc.entorno, ruta, 4096);
  EXPECT_FALSE(r.existe);
  EXPECT_FALSE(r.rechazo.has_value());
  EXPECT_FALSE(esc.entorno.Llamadas().contains(QStringLiteral("AbreLectura ") + ruta));
}

}  // namespace
}  // namespace zefi
