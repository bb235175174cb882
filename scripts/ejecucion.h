// Steps that both runners share: naming the database of a selector and
// running one text on it.
#pragma once

#include <QString>

#include <cstdint>

#include "platform/fallo.h"
#include "settings/contexto.h"

namespace zefi {

// Reads the selector's connection record afresh and gives its database
// name (field 3).
Resultado<QString> NombreBaseDatos(Contexto& c, int16_t selector);

// Databases -> Item(base) -> ExecuteImmediate(texto, 0), the lookup made
// anew for every call; the collection and the database are released before
// it returns.
Estado EjecutaEnBase(Contexto& c, const QString& base, const QString& texto);

}  // namespace zefi
