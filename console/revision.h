// The check-only start (--revisar): the start-up's own checks and a look
// over what the update run would use, changing nothing.
#pragma once

#include <QString>

#include <functional>
#include <optional>

#include "console/aplicada.h"
#include "platform/ajustes.h"
#include "platform/catalogo.h"
#include "platform/entorno.h"

namespace zefi {

// One line of the report, by its parts, for a format that tells them apart.
struct RenglonRevision {
  // The check: "otra_corrida", "componentes", "registro_dll",
  // "dll_componentes", "equipo", "bases_datos", "ejecutables", "script_dos",
  // "script_uno", "fecha_encriptada", "carpeta_logs", "desconexion"; "fin"
  // for the closing line.
  QString nombre;
  // "aplicada" (whether the update is already in the databases) comes
  // right after "bases_datos".
  // "bien", "FALLA", "aviso", "omitida", "no llega"; empty for the closing line.
  QString resultado;
  // The line's words, without the result.
  QString texto;
  // The closing line's status; -1 on the others.
  int salida = -1;
  // "aplicada" only: what each database told (nothing where it was not asked).
  std::optional<EstadoAplicada> aplicada = std::nullopt;

  // The line as the text report writes it.
  QString Texto() const;
};

// Runs the checks in the start-up's order and hands `renglon` one line per
// check, each saying whether it passed, then a closing line. Writes nothing:
// no registration batch, no log entry (what the start-up would log is
// shown instead), no date stamp; the only server traffic is the login and
// the database lookups, and no script text is sent. A line is "FALLA" only
// for what the program would really log as an error or stop at; what it
// would take silently (missing DLLs, a log folder that takes no file, a
// missing script file) is "aviso"; a check after one that would stop the
// start is "no llega". Returns the status a start would end with: that of
// the first check that would stop it (75 another run holds the lock, 4 the
// lock cannot be taken, 2 a start-up check), 1 when the start-up or the run
// would log an error, else 0.
int Revisa(Entorno& entorno, const Catalogo& catalogo, const Ajustes& ajustes,
           const std::function<void(const RenglonRevision&)>& renglon);

}  // namespace zefi
