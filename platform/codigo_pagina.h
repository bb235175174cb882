// The 8-bit code page of the files that the tool reads and writes.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace zefi {

class CodigoPagina {
 public:
  // `nombre` as Qt's converters know it ("windows-1252", "Locale" for the
  // system's own). An unknown name falls back to Windows-1252, or to the
  // system's code page where Qt has no Windows-1252 converter.
  explicit CodigoPagina(const QByteArray& nombre = "windows-1252");

  // Encodes; a character that the code page lacks is written as "?".
  QByteArray Codifica(QStringView texto) const;
  QString Decodifica(QByteArrayView bytes) const;
  const QByteArray& Nombre() const { return nombre_; }

 private:
  QByteArray nombre_;
};

}  // namespace zefi
