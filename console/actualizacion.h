// The window's operations as plain code: load, "Iniciar", the update run
// and unload. frmActualiza forwards its events here.
#pragma once

#include "settings/contexto.h"

namespace zefi {

enum class ResultadoCarga {
  Lista,           // both checks passed: the window takes input
  Cerrar,          // a check gave false: unload at once
  FalloInesperado  // a component could not be created: show "Salir" only
};

// The start-up sequence.
ResultadoCarga Carga(Contexto& c);

// "Iniciar" pressed: the handler and the update run.
void IniciarPulsado(Contexto& c);

// The update run.
void Actualizar(Contexto& c);

// Unload: disconnects and releases the server object, releases the reader.
void Descarga(Contexto& c);

// The log folder derived from PathEjecutables.
QString CarpetaLogDe(const QString& pathEjecutables);

}  // namespace zefi
