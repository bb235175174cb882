// The 8-bit code page of the files that the tool reads and writes.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace zefi {

class CodigoPagina {
 public:
  // `nombre` as Qt's converters know it ("windows-1252", "Locale" for the
  // system's own). An unknown name falls back to Windows-1252, or to the
  // system's code page where Qt has no Windows-1252 converter.
  explicit CodigoPagina(const QByteArray& nombre = "windows-1252");

  // True when `nombre` names a code page in which every ASCII byte stands
  // for its ASCII character and no multi-byte sequence holds one: UTF-8, or
  // a single-byte page that is ASCII below 0x80 (the control characters
  // may be swapped among themselves). Only there does a check made on the
  // text hold for its bytes too.
  static bool AsciiSeguro(const QByteArray& nombre);

  // Encodes; a character that the code page lacks is written as "?".
  QByteArray Codifica(QStringView texto) const;
  // Encodes, or nothing when the code page lacks a character of `texto`.
  std::optional<QByteArray> CodificaExacto(QStringView texto) const;
  QString Decodifica(QByteArrayView bytes) const;
  const QByteArray& Nombre() const { return nombre_; }

 private:
  QByteArray nombre_;
};

}  // namespace zefi
