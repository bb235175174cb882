/*
 * Looks in both databases for the update's own row and words the two answers as one sentence. Each
 * lookup ends at its first failed step and keeps the reason in its own result, so a failure in one
 * database does not stop the other from being asked. The wording works from those stored results
 * alone and sends nothing to the server.
 */
#include "console/aplicada.h"

#include "scripts/ejecucion.h"
#include "platform/componentes.h"

namespace zefi {
namespace {

const QString kConsulta = QStringLiteral("SELECT * FROM ACTUALIZACION");

BaseAplicada Busca(Contexto& c, int16_t selector) {
  BaseAplicada r;
  Resultado<QString> base = NombreBaseDatos(c, selector);
  if (!base) {
    r.porque = base.fallo().descripcion;
    return r;
  }
  r.base = base.valor();
  if (!c.servidor) return r;
  auto bases = c.servidor->Databases();
  if (!bases) {
    r.porque = bases.fallo().descripcion;
    return r;
  }
  auto bd = bases.valor()->Item(r.base);
  if (!bd) {
    r.porque = bd.fallo().descripcion;
    return r;
  }
  Resultado<std::vector<QStringList>> filas = bd.valor()->ExecuteWithResults(kConsulta);
  if (!filas) {
    r.porque = QStringLiteral("%1 %2").arg(filas.fallo().numero).arg(filas.fallo().descripcion);
    return r;
  }
  // Set only once the rows were read: an empty table gives false, while a failed step leaves it
  // without a value.
  r.aplicada = TieneActualizacion(filas.valor());
  return r;
}

QString Dice(const QString& cual, const BaseAplicada& b) {
  QString t =
      QStringLiteral("en la ") + cual + (b.base.isEmpty() ? QString() : QStringLiteral(" (") + b.base + u')');
  // Tests whether there is an answer, not what it is; simplified() folds line breaks in the
  // server's message so the report stays on one line.
  if (!b.aplicada) return t + QStringLiteral(" no se sabe (") + b.porque.simplified() + u')';
  return t + (*b.aplicada ? QStringLiteral(" ya est\u00e1") : QStringLiteral(" no est\u00e1"));
}

}  // namespace

bool TieneActualizacion(const std::vector<QStringList>& filas) {
  for (const QStringList& fila : filas)
    if (fila.size() >= 2 && fila[1].trimmed() == kVersionActualizacion) return true;
  return false;
}

EstadoAplicada BuscaAplicada(Contexto& c) {
  EstadoAplicada e;
  e.uno = Busca(c, 1);
  e.dos = Busca(c, 2);
  return e;
}

QString TextoAplicada(const EstadoAplicada& e) {
  return QStringLiteral("la actualizaci\u00f3n ") + kVersionActualizacion + QStringLiteral(", ") +
         Dice(QStringLiteral("base de datos dos"), e.dos) + QStringLiteral("; ") +
         Dice(QStringLiteral("uno"), e.uno) + u'.';
}

}  // namespace zefi
