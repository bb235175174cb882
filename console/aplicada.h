// Whether update 2.9.6.1 is already recorded in the databases: the row that
// its own ScriptActualizacion adds to ACTUALIZACION. Read only, over the
// start-up's connection, for the check-only start.
#pragma once

#include <QString>

#include <optional>

#include "records/contexto.h"

namespace zefi {

// The update's version, as its own row in ACTUALIZACION and the tool's
// version give it. Not inline, as in platform/catalogo.h: one copy per file.
const QString kVersionActualizacion = QStringLiteral("2.9.6.1");

// One database's answer: true when a row's second value is "2.9.6.1",
// false when none is, nothing when it cannot be told (the table cannot be
// read, say); then `porque` says why.
struct BaseAplicada {
  QString base;  // the database's name, from its connection record
  std::optional<bool> aplicada;
  QString porque;
};
struct EstadoAplicada {
  BaseAplicada dos;
  BaseAplicada uno;
};

// Sends "SELECT * FROM ACTUALIZACION" to each database, database one first
// (the checks leave the connection there), and nothing else but the switch
// between them.
EstadoAplicada BuscaAplicada(Contexto& c);

// Whether `filas`, ACTUALIZACION's rows, hold the update's own.
bool TieneActualizacion(const std::vector<QStringList>& filas);

// The report's words for both databases, without the check's name.
QString TextoAplicada(const EstadoAplicada& estado);

}  // namespace zefi
