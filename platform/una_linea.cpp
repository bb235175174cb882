#include "platform/una_linea.h"

#include <QChar>

#include <utility>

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
  // Tested before the continuation bytes are read, so a sequence cut by the end of the input is
  // never indexed past it.
  if (i + largo > b.size()) return 0;
  for (int k = 1; k < largo; ++k) {
    if ((u(i + k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    punto = (punto << 6) | (u(i + k) & 0x3F);
  }
  // The lead byte alone does not exclude these: E0 80 80 gives 0, below 0x800, and ED A0 80 gives
  // the surrogate 0xD800.
  if (punto < minimo || punto > 0x10FFFF || (punto >= 0xD800 && punto <= 0xDFFF)) return 0;
  return largo;
}

void Hex(QString& d, const char* prefijo, unsigned valor, int cifras) {
  d += QLatin1String(prefijo);
  static constexpr char kCifras[] = "0123456789abcdef";
  for (int k = cifras - 1; k >= 0; --k) d += QLatin1Char(kCifras[(valor >> (4 * k)) & 0xF]);
}

bool EsSalto(char32_t p) {
  return p == u'\n' || p == u'\r' || p == 0x0B || p == 0x0C || p == 0x85 || p == 0x2028 || p == 0x2029;
}

// Writes code points one by one; a CR LF pair is one break.
class Escritor {
 public:
  Escritor(QString& destino, QStringView salto) : d_(destino), salto_(salto) {}

  void Punto(char32_t p) {
    const bool trasCr = std::exchange(trasCr_, false);
    if (!salto_.isEmpty() && EsSalto(p)) {
      if (p == u'\n' && trasCr) return;
      trasCr_ = p == u'\r';
      d_ += salto_;
      return;
    }
    switch (p) {
      case u'\n':
        d_ += QLatin1String("\\n");
        return;
      case u'\r':
        d_ += QLatin1String("\\r");
        return;
      case u'\t':
        if (salto_.isEmpty())
          d_ += QLatin1String("\\t");
        else
          d_ += u'\t';
        return;
      default:
        break;
    }
    if (p < 0x20 || p == 0x7F) return Hex(d_, "\\x", p, 2);
    if (p >= 0xD800 && p <= 0xDFFF) return Hex(d_, "\\u", p, 4);
    const QChar::Category categoria = QChar::category(p);
    if (categoria == QChar::Other_Control || categoria == QChar::Other_Format ||
        categoria == QChar::Separator_Line || categoria == QChar::Separator_Paragraph)
      return Hex(d_, "\\u", p, 4);
    if (QChar::requiresSurrogates(p)) {
      d_ += QChar(QChar::highSurrogate(p));
      d_ += QChar(QChar::lowSurrogate(p));
    } else {
      d_ += QChar(static_cast<char16_t>(p));
    }
  }

  // Printable ASCII, written as it is.
  void Tramo(QStringView ascii) {
    trasCr_ = false;
    d_ += ascii;
  }

  void Byte(unsigned char b) {
    trasCr_ = false;
    Hex(d_, "\\x", b, 2);
  }

 private:
  QString& d_;
  QStringView salto_;
  bool trasCr_ = false;
};

}  // namespace

void AgregaEnUnaLinea(QString& destino, QStringView texto, QStringView salto) {
  Escritor e(destino, salto);
  for (qsizetype i = 0; i < texto.size(); ++i) {
    // Printable ASCII goes in runs: a failed batch's whole text passes here.
    qsizetype fin = i;
    while (fin < texto.size() && texto[fin].unicode() >= 0x20 && texto[fin].unicode() < 0x7F) ++fin;
    if (fin > i) {
      e.Tramo(texto.sliced(i, fin - i));
      i = fin - 1;
      continue;
    }
    const QChar c = texto[i];
    if (c.isHighSurrogate() && i + 1 < texto.size() && texto[i + 1].isLowSurrogate()) {
      e.Punto(QChar::surrogateToUcs4(c, texto[i + 1]));
      ++i;
    } else {
      e.Punto(c.unicode());
    }
  }
}

QString EnUnaLinea(QStringView texto, QStringView salto) {
  QString linea;
  linea.reserve(texto.size());
  AgregaEnUnaLinea(linea, texto, salto);
  return linea;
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
  Escritor e(texto, {});
  for (qsizetype i = 0; i < bytes.size();) {
    char32_t punto = 0;
    const int largo = Secuencia(bytes, i, punto);
    if (largo == 0) {
      e.Byte(static_cast<unsigned char>(bytes[i]));
      ++i;
      continue;
    }
    i += largo;
    e.Punto(punto);
  }
  return texto;
}

}  // namespace zefi
