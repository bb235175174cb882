// Cutting a script text into the batches sent to the server.
#include "settings/lotes.h"

#include <gtest/gtest.h>

namespace zefi {
namespace {

// Feeds script texts to PartePorGo and compares the list of batches it returns, line ends
// included. A separator is a line that starts with GO in any case and has nothing after it but
// blanks or tabs; it ends with LF, CR LF or the end of the text. The separator line itself
// disappears, while the line end before it stays with the batch it closes.
struct Caso {
  const char* nombre;
  QString texto;
  QStringList lotes;
};

TEST(PartePorGo, CortaEnLineasSeparadoras) {
  // Pieces holding only white space are dropped: in "sin trozos vacios" the blank lines between
  // the first two separators and the tab at the end give no batch, which leaves "A\r\n" alone. An
  // empty text thus gives an empty list and not one empty batch.
  const Caso casos[] = {
      {"sin separador", QStringLiteral("SELECT 1\r\nSELECT 2"), {QStringLiteral("SELECT 1\r\nSELECT 2")}},
      {"GO con CR LF",
       QStringLiteral("A\r\nGO\r\nB\r\n"),
       {QStringLiteral("A\r\n"), QStringLiteral("B\r\n")}},
      {"GO con LF solo", QStringLiteral("A\nGO\nB"), {QStringLiteral("A\n"), QStringLiteral("B")}},
      {"GO final sin fin de linea", QStringLiteral("A\r\nGO"), {QStringLiteral("A\r\n")}},
      {"GO con un blanco", QStringLiteral("A\r\nGO \r\nB"), {QStringLiteral("A\r\n"), QStringLiteral("B")}},
      {"GO con blancos y tabulador",
       QStringLiteral("A\r\nGO \t \r\nB"),
       {QStringLiteral("A\r\n"), QStringLiteral("B")}},
      {"minusculas y mezcla",
       QStringLiteral("A\ngo\nB\nGo\nC"),
       {QStringLiteral("A\n"), QStringLiteral("B\n"), QStringLiteral("C")}},
      {"blanco delante no separa", QStringLiteral("A\r\n GO\r\nB"), {QStringLiteral("A\r\n GO\r\nB")}},
      {"GO dentro de una linea",
       QStringLiteral("GOTO x\r\nSELECT 'GO'\r\nGO;\r\n"),
       {QStringLiteral("GOTO x\r\nSELECT 'GO'\r\nGO;\r\n")}},
      {"CR solo no es fin de linea", QStringLiteral("A\rGO\rB"), {QStringLiteral("A\rGO\rB")}},
      {"sin trozos vacios",
       QStringLiteral("GO\r\n\r\n  \r\nGO\r\nA\r\nGO\r\nGO\r\n\t\r\n"),
       {QStringLiteral("A\r\n")}},
      {"texto vacio", QString(), {}},
      {"solo separadores", QStringLiteral("GO\nGO"), {}},
      {"acentos intactos",
       QStringLiteral("SELECT 'Descripci\u00f3n \u00f1 \u20ac'\r\nGO"),
       {QStringLiteral("SELECT 'Descripci\u00f3n \u00f1 \u20ac'\r\n")}},
  };
  for (const Caso& c : casos) EXPECT_EQ(PartePorGo(c.texto), c.lotes) << c.nombre;
}

}  // namespace
}  // namespace zefi
