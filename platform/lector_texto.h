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
};

std::unique_ptr<LectorLineas> CreaLectorLineas(std::unique_ptr<FuenteBytes> fuente,
                                               const CodigoPagina& codigo);

}  // namespace zefi
