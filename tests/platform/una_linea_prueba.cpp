// Outside texts echoed on one line: what is escaped and what is kept.
#include "platform/una_linea.h"

#include <gtest/gtest.h>

namespace zefi {
namespace {

TEST(EnUnaLinea, EscapaLoQueRompeOEscondeLaLinea) {
  struct {
    QByteArray bytes;
    const char* visto;  // UTF-8
    bool utf8;
  } casos[] = {
      {"/etc/zefi/zefi.reg", "/etc/zefi/zefi.reg", true},
      {"", "", true},
      {"IBM037\n", "IBM037\\n", true},
      {"a\r\nb\tc", "a\\r\\nb\\tc", true},
      {"\x1b[2Jx\x7f", "\\x1b[2Jx\\x7f", true},
      {QByteArray("a\0b", 3), "a\\x00b", true},
      {"Compa\xc3\xb1\xc3\xad"
       "a",
       "Compa\xc3\xb1\xc3\xad"
       "a",
       true},                                  // ñ, í kept
      {"Compa\xf1ia", "Compa\\xf1ia", false},  // Windows-1252, not UTF-8
      {"\xff\xfe", "\\xff\\xfe", false},
      {"\xc3", "\\xc3", false},                             // cut sequence
      {"\xc0\xaf", "\\xc0\\xaf", false},                    // overlong "/"
      {"\xed\xa0\x80", "\\xed\\xa0\\x80", false},           // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", false},  // past U+10FFFF
      {"a\xc2\x85"
       "b",
       "a\\u0085b", true},  // NEL
      {"a\xe2\x80\xa8"
       "b\xe2\x80\xae"
       "c",
       "a\\u2028b\\u202ec", true},  // line separator, right-to-left override
      {"C:\\ZEFI\\", "C:\\ZEFI\\", true},
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", true},  // outside the BMP, kept
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.bytes.toHex().toStdString());
    EXPECT_EQ(EnUnaLinea(c.bytes), QString::fromUtf8(c.visto));
    EXPECT_EQ(EsUtf8(c.bytes), c.utf8);
  }
}

// A text of the program's (a message, a path) the same way; with a joint,
// its line breaks read as that and a tab stays.
TEST(EnUnaLinea, UnTextoConOSinJunturaDeSaltos) {
  struct {
    QString texto;
    const char16_t* escapado;
    const char16_t* unido;  // with " / "
  } casos[] = {
      {QStringLiteral("a\r\nb\rc\nd"), u"a\\r\\nb\\rc\\nd", u"a / b / c / d"},
      {QStringLiteral("\r\n\r\n"), u"\\r\\n\\r\\n", u" /  / "},
      {QStringLiteral("x\ty"), u"x\\ty", u"x\ty"},
      {QStringLiteral("\v\f\u0085\u2028\u2029"), u"\\x0b\\x0c\\u0085\\u2028\\u2029", u" /  /  /  /  / "},
      {QStringLiteral("\x1b]0;t\a\b\u009b\u202e"), u"\\x1b]0;t\\x07\\x08\\u009b\\u202e",
       u"\\x1b]0;t\\x07\\x08\\u009b\\u202e"},
      {QStringLiteral("C:\\ZEFI\\ \u00f1 \U0001F600"), u"C:\\ZEFI\\ \u00f1 \U0001F600", u"C:\\ZEFI\\ \u00f1 \U0001F600"},
      {QString(QChar(0xD800)) + u'x', u"\\ud800x", u"\\ud800x"},  // a lone surrogate
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto.toStdString());
    EXPECT_EQ(EnUnaLinea(c.texto), QString::fromUtf16(c.escapado));
    EXPECT_EQ(EnUnaLinea(c.texto, u" / "), QString::fromUtf16(c.unido));
    QString reservado = QStringLiteral("08/10/2013|");
    AgregaEnUnaLinea(reservado, c.texto, u" / ");
    EXPECT_EQ(reservado, QStringLiteral("08/10/2013|") + QString::fromUtf16(c.unido));
  }
}

}  // namespace
}  // namespace zefi
