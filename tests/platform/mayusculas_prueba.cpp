// Upper-casing one character to one, as the system's string functions do:
// a folder name keeps its length and names the same folder.
#include <gtest/gtest.h>

#include "platform/mayusculas.h"

namespace zefi {
namespace {

TEST(MayusculasUnoAUno, CadaCaracterDaUnoYLaLongitudSeConserva) {
  const struct {
    QString texto, esperado;
  } casos[] = {
      {QStringLiteral("c:\\compa\u00f1\u00eda informaci\u00f3n\\ejecutables\\"),
       QStringLiteral("C:\\COMPA\u00d1\u00cdA INFORMACI\u00d3N\\EJECUTABLES\\")},
      // No one-character upper case: they stay (toUpper gives "STRASSE", "FI").
      {QStringLiteral("Stra\u00dfe"), QStringLiteral("STRA\u00dfE")},
      {QStringLiteral("\ufb01cheros"), QStringLiteral("\ufb01CHEROS")},
      {QStringLiteral("\u0149"), QStringLiteral("\u0149")},
      {QStringLiteral("\u00ff\u0101\u03c3\u03c2\u0434"), QStringLiteral("\u0178\u0100\u03a3\u03a3\u0414")},
      // A character beyond the first plane, and lone surrogates, which stay.
      {QStringLiteral("\U00010428x"), QStringLiteral("\U00010400X")},
      {QString(QChar(0xD801)) + u'a' + QChar(0xDC28), QString(QChar(0xD801)) + u'A' + QChar(0xDC28)},
      {QString(), QString()},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto.toStdString());
    const QString r = MayusculasUnoAUno(c.texto);
    EXPECT_EQ(r, c.esperado);
    EXPECT_EQ(r.size(), c.texto.size());
  }
}

}  // namespace
}  // namespace zefi
