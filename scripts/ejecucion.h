// Steps that both runners share: naming the database of a selector and
// running one text on it.
#pragma once

#include <QString>

#include <cstdint>

#include "platform/fallo.h"
#include "records/contexto.h"

namespace zefi {

// Reads the selector's connection record afresh and gives its database
// name (field 3).
Resultado<QString> NombreBaseDatos(Contexto& c, int16_t selector);

// Databases -> Item(base) -> ExecuteImmediate(texto, 0), the lookup made
// anew for every call; the collection and the database are released before
// it returns. When a stop has been asked (c.parada) nothing is sent and it
// fails with errores::kInterrupcion; that failure (also a batch cancelled)
// marks c.Omitido. Otherwise the text is noted first as
// the last one sent (c.UltimoLote), with `origen` and `linea`: the script
// file and the line where the batch starts there, or the embedded text's
// name and 0.
Estado EjecutaEnBase(Contexto& c, const QString& base, const QString& texto, const QString& origen = {},
                     int64_t linea = 0);

// True when a stop has been asked: the runners send nothing more and start
// no fallback.
bool Detenida(const Contexto& c);
// Detenida, for a step about to start: when true, the step is left undone
// (c.Omitido).
bool Omite(Contexto& c);

}  // namespace zefi
