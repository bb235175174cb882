// Re-registers the installed system's component DLLs at every start.
#pragma once

#include <QString>

#include "settings/contexto.h"

namespace zefi {

// Writes "RegDLL.bat" in CarpetaScripts, starts it hidden without waiting
// and has it deleted once it has ended. Sets CarpetaScripts. A folder whose
// bytes the interpreter would read as more than a path is refused.
void RegistraDLLs(Contexto& c);

}  // namespace zefi
