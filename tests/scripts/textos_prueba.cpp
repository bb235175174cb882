/*
 * Compares generated SQL texts with what they should be, in two ways. The first test calls each
 * function of a table, encodes the result as UTF-8 and compares it byte for byte with the
 * reference file of the same name, so that even a changed line end or trailing space shows. The
 * second passes some of the texts through PartePorGo and checks how many batches come out and what
 * each holds. The reference folder is fixed at build time by the ZEFI_TEXTOS_REFERENCIA macro.
 */
#include "scripts/textos.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/claves.h"
#include "settings/lotes.h"

namespace zefi {
namespace {

// The texts against their reference copies in textos/, written from the
// update's description rather than from this code (tools/textos-referencia.pl);
// @SERVIDOR_WEB@ there stands for the build's web server.
struct Texto {
  // Doubles as the base name of the reference file, so it must match that file's name without
  // ".sql".
  const char* nombre;
  QString (*texto)();
};

constexpr Texto kTextos[] = {
    {"ScriptFondLabores", ScriptFondLabores},
    {"ScriptFondLaboresPreaprob", ScriptFondLaboresPreaprob},
    {"ScriptPrcCesion", ScriptPrcCesion},
    {"ScriptFondosTarifaUnica", ScriptFondosTarifaUnica},
    {"ScriptStatusActPrincipal", ScriptStatusActPrincipal},
    {"ScriptActualizacion", ScriptActualizacion},
    {"ScriptActPrincipalDos", ScriptActPrincipalDos},
    {"ScriptActPrincipalUno", ScriptActPrincipalUno},
};

// Gives nullopt when the file cannot be opened, which the caller reports as a missing reference
// and not as a difference in the text.
std::optional<QByteArray> Referencia(const char* nombre) {
  QFile f(QStringLiteral(ZEFI_TEXTOS_REFERENCIA "/%1.sql").arg(QLatin1String(nombre)));
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  return f.readAll().replace("@SERVIDOR_WEB@", claves::ServidorWeb().toUtf8());
}

// Empty when both are the same bytes; otherwise the first byte where they
// differ, its line (from 1) and that line in each, CR shown as \r.
std::string Diferencia(const QByteArray& esperado, const QByteArray& obtenido) {
  const qsizetype comun = std::min(esperado.size(), obtenido.size());
  qsizetype i = 0;
  while (i < comun && esperado[i] == obtenido[i]) ++i;
  if (i == comun && esperado.size() == obtenido.size()) return {};
  // The search starts at i - 1, so a difference on the line feed itself still counts as part of
  // the line it ends. With "A\nBC" against "A\nBD", i is 3, the line feed is at 1 and inicio is 2.
  // When i is 0, i - 1 would be -1, which Qt takes as the last byte.
  const qsizetype inicio = i == 0 ? 0 : esperado.lastIndexOf('\n', i - 1) + 1;
  auto linea = [inicio](const QByteArray& t) {
    const qsizetype fin = t.indexOf('\n', inicio);
    return "\"" + t.mid(inicio, fin < 0 ? -1 : fin - inicio).replace("\r", "\\r").toStdString() + "\"";
  };
  return "first difference at byte " + std::to_string(i) + ", line " +
         std::to_string(esperado.left(i).count('\n') + 1) + " (lengths " + std::to_string(esperado.size()) +
         " expected, " + std::to_string(obtenido.size()) + " produced)\n  expected: " + linea(esperado) +
         "\n  produced: " + linea(obtenido);
}

TEST(Textos, IgualesALaReferenciaByteAByte) {
  for (const Texto& t : kTextos) {
    SCOPED_TRACE(t.nombre);
    const std::optional<QByteArray> referencia = Referencia(t.nombre);
    // Being fatal, this ends the whole test at the first text without a reference; a difference in
    // content only marks a failure and lets the other texts run.
    ASSERT_TRUE(referencia && !referencia->isEmpty()) << "no reference copy";
    const std::string diferencia = Diferencia(*referencia, t.texto().toUtf8());
    EXPECT_TRUE(diferencia.empty()) << diferencia;
  }
}

// How ExecuteImmediate cuts the texts that hold "GO" lines.
TEST(Textos, CorteEnLotes) {
  const QStringList tarifa = PartePorGo(ScriptFondosTarifaUnica());
  ASSERT_EQ(tarifa.size(), 5);
  EXPECT_EQ(tarifa[0].trimmed(), QStringLiteral("SET ANSI_NULLS ON"));
  EXPECT_EQ(tarifa[1].trimmed(), QStringLiteral("SET QUOTED_IDENTIFIER ON"));
  EXPECT_EQ(tarifa[2].trimmed(), QStringLiteral("SET ANSI_PADDING ON"));
  EXPECT_TRUE(tarifa[3].trimmed().startsWith(QStringLiteral("IF NOT EXISTS")));
  EXPECT_TRUE(tarifa[3].trimmed().endsWith(QStringLiteral("END")));
  EXPECT_EQ(tarifa[3].count(QStringLiteral("INSERT INTO COTCFONDOSTARIFAUNICA")), 41);
  EXPECT_EQ(tarifa[4].trimmed(), QStringLiteral("SET ANSI_PADDING OFF"));

  for (const QString& texto : {ScriptActPrincipalDos(), ScriptActPrincipalUno()}) {
    const QStringList lotes = PartePorGo(texto);
    ASSERT_EQ(lotes.size(), 2);
    EXPECT_EQ(lotes[0].trimmed(), QStringLiteral("DELETE FROM ACTPRINCIPAL WHERE CODIGO = 61"));
    EXPECT_TRUE(lotes[1].trimmed().startsWith(QStringLiteral("INSERT INTO ACTPRINCIPAL")));
    EXPECT_FALSE(lotes[1].contains(QStringLiteral("GO")));
  }
  // A text without GO lines must come back as one batch.
  EXPECT_EQ(PartePorGo(ScriptPrcCesion()).size(), 1);
}

}  // namespace
}  // namespace zefi
