/*
 * Upper-cases a string code point by code point, treating a surrogate pair as one.
 */
#include "platform/mayusculas.h"

namespace zefi {

QString MayusculasUnoAUno(const QString& texto) {
  QString resultado;
  resultado.reserve(texto.size());
  for (qsizetype i = 0; i < texto.size(); ++i) {
    const QChar c = texto.at(i);
    // The bound is tested before at(i + 1), so a high surrogate at the very end takes the other
    // branch.
    if (c.isHighSurrogate() && i + 1 < texto.size() && texto.at(i + 1).isLowSurrogate()) {
      const char32_t mayuscula = QChar::toUpper(QChar::surrogateToUcs4(c, texto.at(i + 1)));
      resultado += QChar(QChar::highSurrogate(mayuscula));
      resultado += QChar(QChar::lowSurrogate(mayuscula));
      ++i;
    } else {
      // QChar::toUpper maps one code point to one; a lone surrogate stays.
      const char32_t mayuscula = QChar::toUpper(static_cast<char32_t>(c.unicode()));
      // A result above 0xFFFF would need two units and lengthen the text, so c is kept instead.
      resultado += mayuscula > 0xFFFF ? c : QChar(static_cast<char16_t>(mayuscula));
    }
  }
  return resultado;
}

}  // namespace zefi
