// The one-byte code page that script and log texts are written in: what it
// encodes, what it puts for what it lacks, and an unknown code page's name.
#include <gtest/gtest.h>

#include "platform/codigo_pagina.h"

namespace zefi {
namespace {

TEST(CodigoPagina, CodificaUnByteYSustituyeLoQueFalta) {
  const CodigoPagina cp;
  struct {
    QString texto;
    QByteArray bytes;
  } casos[] = {
      {QStringLiteral("abc\r\n"), "abc\r\n"},
      {QStringLiteral("Descripci\u00f3n"), "Descripci\xF3n"},
      {QStringLiteral("\u20ac"), "\x80"},
      {QStringLiteral("a\u03a9b"), "a?b"},      // Greek omega: not in the code page
      {QStringLiteral("x\U0001F600y"), "x?y"},  // a surrogate pair is one character
      {QString(QChar(0xD800)) + u'z', "?z"},    // a lone surrogate
      {QString(QChar(0x1A)), "\x1A"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto.toStdString());
    EXPECT_EQ(cp.Codifica(c.texto), c.bytes);
  }
  EXPECT_EQ(cp.Decodifica("\x80\xF1"), QStringLiteral("\u20ac\u00f1"));
}

TEST(CodigoPagina, OtroCodigoYNombreDesconocido) {
  EXPECT_EQ(CodigoPagina("IBM850").Codifica(QStringLiteral("\u00e9")), QByteArray("\x82"));
  const CodigoPagina desconocido("x-no-existe");
  EXPECT_EQ(desconocido.Nombre(), QByteArray("windows-1252"));
  EXPECT_EQ(desconocido.Codifica(QStringLiteral("\u20ac")), QByteArray("\x80"));
}

}  // namespace
}  // namespace zefi
