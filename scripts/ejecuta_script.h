// The script file runner.
#pragma once

#include <QString>

#include <cstdint>

#include "platform/entorno.h"
#include "platform/lector_texto.h"
#include "settings/componentes.h"
#include "settings/contexto.h"

namespace zefi {

inline const QString kScriptDos = QStringLiteral("ScriptAll2_9_6_1_Vudodiziz.sql");
inline const QString kScriptUno = QStringLiteral("ScriptAll2_9_6_1_ZEFICT.sql");

// Applies the script file at `ruta` to the database of `selector` (2 or 1),
// batch by batch; hands the database to EjecutaScriptManual when the file is
// missing or a batch fails with 4928, 2705, 2627 or 547; any other failure
// sets HayError and logs the batch. A batch is a run of lines up to a line
// that, upper-cased and untrimmed, is "GO" or "EXIT"; the file is streamed,
// so memory follows the longest batch. A batch longer than the server takes
// (65,536 network packets) fails, naming its first line, before it is held
// whole; so does a batch holding a NUL (U+0000), before it is sent. The bar moves after every batch and separator; past 2 GiB the
// length and the count are scaled down together.
void EjecutaScript(Contexto& c, const QString& ruta, int16_t selector);

// What a run would find in a script file, read exactly as EjecutaScript
// reads it, nothing run: the form the reader found, the batches a run would
// send, the longest of them, and each refusal as the run would describe it
// (its lines named). Where a run stops at its first refusal, this goes on to
// the next separator; a line too long to be read stops it, as does a file
// that cannot be decoded (an odd UTF-16 length) or that is empty.
struct RevisionScript {
  FormaTexto forma;
  int64_t lineas = 0;
  int64_t lotes = 0;             // batches that a run would send
  int64_t largoMaximo = 0;       // characters of the longest, CR LF line ends included
  int64_t lineaLargoMaximo = 0;  // its first line (0: no batch)
  QStringList rechazos;
};

// Fails only when the host cannot open or read the file. `tamPaquete` is
// the network packet size the batch limit follows (4,096 unless told).
Resultado<RevisionScript> RevisaScript(Entorno& entorno, const QString& ruta,
                                       int32_t tamPaquete = ServidorSql::kTamPaqueteRedPorDefecto);

// True when a normal file exists at `ruta`.
bool ExisteArchivo(Contexto& c, const QString& ruta);

// The progress value between 1 and `span` (0 after a failure, shown in a box).
int16_t CalculaAvance(Contexto& c, int32_t total, int32_t leido, int16_t span);

}  // namespace zefi
