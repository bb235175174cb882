// Re-registers the installed system's component DLLs at every start.
#pragma once

#include <QString>

#include "settings/contexto.h"

namespace zefi {

// Writes "RegDLL.bat" in CarpetaScripts, starts it hidden without waiting
// and has it deleted once it has ended. Sets CarpetaScripts.
void RegistraDLLs(Contexto& c);

}  // namespace zefi
