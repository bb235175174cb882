// The check-only start (--revisar): the start-up's own checks and a look
// over what the update run would use, changing nothing.
#pragma once

#include <QString>

#include <functional>

#include "platform/ajustes.h"
#include "platform/entorno.h"
#include "settings/catalogo.h"

namespace zefi {

// Runs the checks in the start-up's order and hands `linea` one line per
// check, each saying whether it passed, then a closing line. Writes nothing:
// no registration batch, no log entry (what the start-up would log is
// shown instead), no date stamp; the only server traffic is the login and
// the database lookups, and no script text is sent. Returns the exit
// status: 0 when a run would start and nothing says it would log an error,
// 1 when it would start but log one (a script file it would refuse, a
// missing DLL, a stamp or log it could not write), 2 when a start-up check
// would stop it.
int Revisa(Entorno& entorno, const Catalogo& catalogo, const Ajustes& ajustes,
           const std::function<void(const QString&)>& linea);

}  // namespace zefi
