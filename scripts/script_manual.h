// The embedded fallback runner.
#pragma once

#include <cstdint>

#include "records/contexto.h"

namespace zefi {

// Applies the embedded update texts of the database of `selector` in their
// fixed order, one ExecuteImmediate per text.
void EjecutaScriptManual(Contexto& c, int16_t selector);

}  // namespace zefi
