// Re-registers the installed system's component DLLs at every start.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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

// A component file, or a folder of them, that users other than
// administration may change (a folder: put files in it or take them out),
// and who, as the host names them.
struct ComponenteCambiable {
  QString ruta;
  bool carpeta = false;
  QStringList otros;
  // "el componente X lo pueden cambiar, además de los administradores, …",
  // or "en la carpeta X …": what the error log says, or with `revision` what
  // the check-only start says (it would be used).
  QString Texto(bool revision = false) const;
};

// The in-process server files that the catalogue would load (and then
// their folders), or the six DLLs of `componentes` and that folder, that
// others may change; each path once per program start (Contexto remembers
// those told), so the six DLLs do not repeat a server file already told.
QList<ComponenteCambiable> ServidoresCambiables(Contexto& c);
QList<ComponenteCambiable> DllsCambiables(Contexto& c, const QString& componentes);

// What the start-up does with them: one error-log line each, and they are
// used all the same. Said before the first object is created.
void AvisaServidoresCambiables(Contexto& c);

// Writes "RegDLL.bat" in CarpetaScripts, starts it hidden without waiting
// and has it deleted once it has ended. Sets CarpetaScripts. A folder whose
// bytes the interpreter would read as more than a path is refused. Just
// before the start, the DLLs that others may change are logged
// (DllsCambiables), and registered all the same.
void RegistraDLLs(Contexto& c);

// What RegistraDLLs would do, without writing or starting anything: the
// same reading and refusals, then the host asked whether the batch could be
// written and started (Entorno::PruebaLote). Sets CarpetaScripts as it does;
// gives the failure that it would log, which it does not log.
Estado PruebaRegistro(Contexto& c);

}  // namespace zefi
