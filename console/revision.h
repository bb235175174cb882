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
// the database lookups, and no script text is sent. A line is "FALLA" only
// for what the program would really log as an error or stop at; what it
// would take silently (missing DLLs, a log folder that takes no file, a
// missing script file) is "aviso". Returns the status the run would end
// with: 2 when a start-up check would stop it, 1 when the run would log an
// error (a script file it would refuse, a stamp it could not store), else 0
// (also when only the registration at the start-up would log one: the
// start-up clears its error flag once its checks pass).
int Revisa(Entorno& entorno, const Catalogo& catalogo, const Ajustes& ajustes,
           const std::function<void(const QString&)>& linea);

}  // namespace zefi
