// Re-registers the installed system's component DLLs at every start.
#pragma once

#include <QString>

#include <array>

#include "records/contexto.h"

namespace zefi {

// The system's component DLLs, in the batch's order.
inline constexpr std::array<const char16_t*, 6> kDllsComponentes = {
    u"DKEVA.dll",          u"NKEVA.dll",          u"KEVADCotOI0405.dll",
    u"KEVANCotOI0405.dll", u"KEVAUCotOI0405.dll", u"HERRAMIENTAS.dll",
};

// The components' folder that the batch names: PathEjecutables upper-cased,
// up to and including its last "\", then "Componentes\".
QString CarpetaComponentesDe(const QString& pathEjecutables);
// Where the batch and the script files go: the components' folder up to
// and including its first "\" (the drive root).
QString CarpetaScriptsDe(const QString& pathEjecutables);

// Writes "RegDLL.bat" in CarpetaScripts, starts it hidden without waiting
// and has it deleted once it has ended. Sets CarpetaScripts. A folder whose
// bytes the interpreter would read as more than a path is refused.
void RegistraDLLs(Contexto& c);

// What RegistraDLLs would do, without writing or starting anything: the
// same reading and refusals, then the host asked whether the batch could be
// written and started (Entorno::PruebaLote). Sets CarpetaScripts as it does;
// gives the failure that it would log, which it does not log.
Estado PruebaRegistro(Contexto& c);

}  // namespace zefi
