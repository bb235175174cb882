// The script file runner.
#pragma once

#include <QString>

#include <cstdint>

#include "platform/componentes.h"
#include "platform/entorno.h"
#include "platform/lector_texto.h"
#include "records/contexto.h"
#include "scripts/corte_lotes.h"

namespace zefi {

// Not inline, as in platform/catalogo.h: one copy per file.
const QString kScriptDos = QStringLiteral("ScriptAll2_9_6_1_Vudodiziz.sql");
const QString kScriptUno = QStringLiteral("ScriptAll2_9_6_1_ZEFICT.sql");

// Applies the script file at `ruta` to the database of `selector` (2 or 1),
// batch by batch; hands the database to EjecutaScriptManual when the file is
// missing or a batch fails with 4928, 2705, 2627 or 547; any other failure
// sets HayError and logs the batch. A batch is a run of lines up to a line
// that, upper-cased and untrimmed, is "GO" or "EXIT"; the file is streamed,
// so memory follows the longest batch. A batch longer than the server takes
// (65,536 network packets) fails, naming its first line, before it is held
// whole; so does a batch holding a NUL (U+0000), before it is sent (the
// cut is scripts/corte_lotes.h). The bar moves after every batch and
// separator; past 2 GiB the length and the count are scaled down together.
void EjecutaScript(Contexto& c, const QString& ruta, int16_t selector);

// True when a normal file exists at `ruta`.
bool ExisteArchivo(Contexto& c, const QString& ruta);

// The progress value between 1 and `span` (0 after a failure, shown in a box).
int16_t CalculaAvance(Contexto& c, int32_t total, int32_t leido, int16_t span);

}  // namespace zefi
