// The two checks that the window's load runs before the user may start.
#pragma once

#include "records/contexto.h"

namespace zefi {

// True when the computer's name equals the machine part of record two's
// server field, letter case ignored. Failures are logged; the result is then false.
bool VerificaNombreMaquina(Contexto& c);

// Connects the window's server object with record two's fields and looks
// both databases up on it. A missing database is shown in a message box;
// other failures are logged. The result is false on any failure.
bool VerificaNombreBasesDatos(Contexto& c);

}  // namespace zefi
