#include "platform/codigo_pagina.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace zefi {

CodigoPagina::CodigoPagina(const QByteArray& nombre) : nombre_(nombre) {
  // A build without the code page converters (Windows) knows Windows-1252
  // only as the system's own code page.
  if (!QStringEncoder(nombre_.constData()).isValid()) nombre_ = "windows-1252";
  if (!QStringEncoder(nombre_.constData()).isValid()) nombre_ = "Locale";
}

QByteArray CodigoPagina::Codifica(QStringView texto) const {
  QByteArray salida;
  salida.reserve(texto.size());
  QStringEncoder codificador(nombre_.constData());
  // Plain ASCII goes straight through; anything else one character at a
  // time, so that a character the code page lacks becomes "?" (the
  // converter would write its own substitute byte).
  qsizetype i = 0;
  while (i < texto.size()) {
    const char16_t c = texto[i].unicode();
    if (c < 0x80 && c != 0x1A) {
      salida.append(static_cast<char>(c));
      ++i;
      continue;
    }
    const qsizetype ancho =
        (QChar::isHighSurrogate(c) && i + 1 < texto.size() && texto[i + 1].isLowSurrogate()) ? 2 : 1;
    QByteArray uno = codificador.encode(texto.mid(i, ancho));
    QString vuelta = QStringDecoder(nombre_.constData()).decode(uno);
    salida.append(vuelta == texto.mid(i, ancho) ? uno : QByteArray("?"));
    i += ancho;
  }
  return salida;
}

QString CodigoPagina::Decodifica(QByteArrayView bytes) const {
  return QStringDecoder(nombre_.constData()).decode(bytes);
}

}  // namespace zefi
