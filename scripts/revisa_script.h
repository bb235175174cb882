// A look over a script file as the update run would read it, sending
// nothing: for the check-only start.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "platform/entorno.h"
#include "platform/fallo.h"
#include "platform/lector_texto.h"

namespace zefi {

struct ExamenScript {
  bool existe = false;  // false: the run would hand the database to the embedded texts
  FormaTexto forma;  // empty encoding: the reader could not tell
  int64_t lineas = 0;             // lines read
  int64_t lotes = 0;              // batches the run would send
  int64_t loteMasLargo = 0;       // its length in characters, line ends included, as sent
  int64_t lineaLoteMasLargo = 0;  // its first line
  // What would stop the file, when something would: a read failure (an
  // odd-length UTF-16 file, a host error, an empty file), a batch longer
  // than the server takes or a batch holding a NUL character. The batches
  // before it count; nothing after it is read.
  std::optional<Fallo> rechazo;
  int64_t lineaRechazo = 0;  // the first line of the batch concerned, or of the read that failed
  // Who else may change the file, asked of it as opened for the look.
  QStringList otros;
};

// Reads the file at `ruta` once, line by line, cutting batches at "GO" and
// "EXIT" lines exactly as the runner does, with the batch limit of a
// connection whose network packets are `tamPaquete` bytes. Memory follows
// the longest line, never the batch or the file.
ExamenScript ExaminaScript(Entorno& entorno, const QString& ruta, int32_t tamPaquete);

}  // namespace zefi
