// Line reading shared by every host: bytes come from a source, are looked
// over once (byte-order mark, UTF-8 or code page, whether any CR is there),
// then decoded and cut into lines.
#pragma once

#include <QByteArray>

#include <memory>

#include "platform/codigo_pagina.h"
#include "platform/entorno.h"

namespace zefi {

class FuenteBytes {
 public:
  virtual ~FuenteBytes() = default;
  // Up to `maximo` further bytes; an empty array at the end of the data.
  virtual Resultado<QByteArray> Lee(qsizetype maximo) = 0;
  // Back to the first byte.
  virtual Estado Rebobina() = 0;
  // What LectorLineas::OtrosQuePuedenCambiar gives.
  virtual QStringList OtrosQuePuedenCambiar() { return {}; }
};

// Reads the bytes as LectorLineas says; besides, a file without a mark whose
// first 1,024 bytes are ASCII text with every second byte 0 is UTF-16 of
// that byte order.
std::unique_ptr<LectorLineas> CreaLectorLineas(std::unique_ptr<FuenteBytes> fuente,
                                               const CodigoPagina& codigo);

// How a file is read: the encoding ("UTF-8 con marca", "UTF-16LE",
// "UTF-16BE sin marca", "UTF-8", or the code page's name) and whether lines
// end at LF because the file holds no CR.
struct FormaTexto {
  QString codificacion;
  bool finEnLf = false;
};

// A reader that can tell its file's form: those of CreaLectorLineas, and
// the wrappers that forward to one.
class ConForma {
 public:
  virtual ~ConForma() = default;
  virtual FormaTexto Forma() const = 0;
};

// The form, once Fin or LeeLinea has looked the file over (and the look
// went well, or failed only on an odd UTF-16 length); empty before, and
// for readers that cannot tell.
FormaTexto FormaDe(const LectorLineas& lector);

}  // namespace zefi
