#include "platform/una_linea.h"

#include <QChar>

namespace zefi {

namespace {

// The length of the valid UTF-8 sequence at `i` and its code point; 0 when
// the byte there does not start one (a stray continuation byte, an
// overlong form, a surrogate, a code point past U+10FFFF, a cut sequence).
int Secuencia(QByteArrayView b, qsizetype i, char32_t& punto) {
  const auto u = [&](qsizetype k) { return static_cast<unsigned char>(b[k]); };
  const unsigned char c = u(i);
  if (c < 0x80) {
    punto = c;
    return 1;
  }
  int largo = 0;
  char32_t minimo = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    largo = 2, punto = c & 0x1F, minimo = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    largo = 3, punto = c & 0x0F, minimo = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    largo = 4, punto = c & 0x07, minimo = 0x10000;
  } else {
    return 0;
  }
  if (i + largo > b.size()) return 0;
  for (int k = 1; k < largo; ++k) {
    if ((u(i + k) & 0xC0) != 0x80) return 0;
    punto = (punto << 6) | (u(i + k) & 0x3F);
  }
  if (punto < minimo || punto > 0x10FFFF || (punto >= 0xD800 && punto <= 0xDFFF)) return 0;
  return largo;
}

// A line break inside a log message: those that a reader may break a line at.
// LF, VT, FF and CR are 0x0A to 0x0D; below NEL there are no others.
bool EsSalto(QChar c) {
  const char16_t u = c.unicode();
  if (u < 0x85) return u >= u'\n' && u <= u'\r';
  return u == 0x85 || u == QChar::LineSeparator || u == QChar::ParagraphSeparator;
}

QString Hex(unsigned valor, int cifras) { return QString::number(valor, 16).rightJustified(cifras, u'0'); }

}  // namespace

void AgregaEnUnaLinea(QString& destino, QStringView texto) {
  qsizetype desde = 0;
  for (qsizetype i = 0; i < texto.size(); ++i) {
    if (!EsSalto(texto[i])) continue;
    destino += texto.sliced(desde, i - desde);
    if (texto[i] == u'\r' && i + 1 < texto.size() && texto[i + 1] == u'\n') ++i;
    destino += QStringLiteral(" \u00b6 ");
    desde = i + 1;
  }
  destino += texto.sliced(desde);
}

bool EsUtf8(QByteArrayView bytes) {
  for (qsizetype i = 0; i < bytes.size();) {
    char32_t punto = 0;
    const int largo = Secuencia(bytes, i, punto);
    if (largo == 0) return false;
    i += largo;
  }
  return true;
}

QString EnUnaLinea(QByteArrayView bytes) {
  QString texto;
  texto.reserve(bytes.size());
  for (qsizetype i = 0; i < bytes.size();) {
    char32_t punto = 0;
    const int largo = Secuencia(bytes, i, punto);
    if (largo == 0) {
      texto += QStringLiteral("\\x") + Hex(static_cast<unsigned char>(bytes[i]), 2);
      ++i;
      continue;
    }
    i += largo;
    switch (punto) {
      case u'\n':
        texto += QStringLiteral("\\n");
        continue;
      case u'\r':
        texto += QStringLiteral("\\r");
        continue;
      case u'\t':
        texto += QStringLiteral("\\t");
        continue;
      default:
        break;
    }
    if (punto < 0x20 || punto == 0x7F) {
      texto += QStringLiteral("\\x") + Hex(punto, 2);
      continue;
    }
    const QChar::Category categoria = QChar::category(punto);
    if (categoria == QChar::Other_Control || categoria == QChar::Other_Format ||
        categoria == QChar::Separator_Line || categoria == QChar::Separator_Paragraph) {
      texto += QStringLiteral("\\u") + Hex(punto, 4);
      continue;
    }
    texto += QString::fromUcs4(&punto, 1);
  }
  return texto;
}

}  // namespace zefi
