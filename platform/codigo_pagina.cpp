#include "platform/codigo_pagina.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <cstring>

namespace zefi {

CodigoPagina::CodigoPagina(const QByteArray& nombre) : nombre_(nombre) {
  // A build without the code page converters (Windows) knows Windows-1252
  // only as the system's own code page.
  if (!QStringEncoder(nombre_.constData()).isValid()) nombre_ = "windows-1252";
  if (!QStringEncoder(nombre_.constData()).isValid()) nombre_ = "Locale";
}

bool CodigoPagina::AsciiSeguro(const QByteArray& nombre) {
  const auto utf = QStringConverter::encodingForName(nombre.constData());
  if (utf == QStringConverter::Utf8) return true;
  if (utf == QStringConverter::Latin1) return true;
  QStringDecoder decodificador(nombre.constData());
  if (!decodificador.isValid()) return false;
  // Each byte alone gives one character, the same one as inside a run of
  // every byte (no state, no sequences); the printable ASCII range and the
  // line ends are themselves. One converter, reset before each byte, reads
  // as a new one would and is opened once.
  QByteArray todos(256, Qt::Uninitialized);
  QString uno_a_uno;
  for (int b = 0; b < 256; ++b) {
    todos[b] = static_cast<char>(b);
    decodificador.resetState();
    const QString c = decodificador.decode(QByteArrayView(todos).sliced(b, 1));
    if (c.size() != 1) return false;
    const char16_t u = c[0].unicode();
    const bool imprimible = (b >= 0x20 && b < 0x7f) || b == '\t' || b == '\n' || b == '\r';
    const bool control = u < 0x20 || u == 0x7f;
    if (imprimible ? u != b : b < 0x80 ? !control : u < 0x80) return false;
    uno_a_uno += c;
  }
  decodificador.resetState();
  return decodificador.decode(todos) == uno_a_uno;
}

std::optional<QByteArray> CodigoPagina::CodificaExacto(QStringView texto) const {
  QStringEncoder codificador(nombre_.constData());
  QByteArray bytes = codificador.encode(texto);
  const QString vuelta = QStringDecoder(nombre_.constData()).decode(bytes);
  if (codificador.hasError() || vuelta != texto) return std::nullopt;
  return bytes;
}

QByteArray CodigoPagina::Codifica(QStringView texto) const {
  // Every character gives one byte at least: the text's length up front,
  // more only for a character of several bytes.
  QByteArray salida(texto.size(), Qt::Uninitialized);
  char* d = salida.data();
  qsizetype o = 0;
  QStringEncoder codificador(nombre_.constData());
  QStringDecoder decodificador;
  QString anterior;
  QByteArray bytesAnterior;
  // Plain ASCII goes straight through; anything else one character at a
  // time, so that a character the code page lacks becomes "?" (the
  // converter would write its own substitute byte).
  const auto directo = [](char16_t c) { return c < 0x80 && c != 0x1A; };
  const char16_t* fuente = texto.utf16();
  qsizetype i = 0;
  while (i < texto.size()) {
    const char16_t c = fuente[i];
    if (directo(c)) {
      // The run found first, then copied in a loop the compiler vectorizes:
      // a failed batch's log entry is mostly such runs.
      qsizetype fin = i + 1;
      while (fin < texto.size() && directo(fuente[fin])) ++fin;
      for (qsizetype k = i; k < fin; ++k) d[o + (k - i)] = static_cast<char>(fuente[k]);
      o += fin - i;
      i = fin;
      continue;
    }
    const qsizetype ancho =
        (QChar::isHighSurrogate(c) && i + 1 < texto.size() && texto[i + 1].isLowSurrogate()) ? 2 : 1;
    const QStringView caracter = texto.sliced(i, ancho);
    // The same character again (a log's " \u00b6 " on every line) takes
    // the bytes found for it last time.
    if (caracter != QStringView(anterior)) {
      const QByteArray uno = codificador.encode(caracter);
      if (!decodificador.isValid()) decodificador = QStringDecoder(nombre_.constData());
      decodificador.resetState();
      const QString vuelta = decodificador.decode(uno);
      anterior = caracter.toString();
      bytesAnterior = vuelta == caracter ? uno : QByteArray("?");
    }
    i += ancho;
    const qsizetype falta = o + bytesAnterior.size() + (texto.size() - i);
    if (falta > salida.size()) {
      salida.resize(falta);
      d = salida.data();
    }
    std::memcpy(d + o, bytesAnterior.constData(), static_cast<size_t>(bytesAnterior.size()));
    o += bytesAnterior.size();
  }
  salida.resize(o);
  return salida;
}

QString CodigoPagina::Decodifica(QByteArrayView bytes) const {
  return QStringDecoder(nombre_.constData()).decode(bytes);
}

}  // namespace zefi
