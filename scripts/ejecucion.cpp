#include "scripts/ejecucion.h"

#include "platform/errores.h"
#include "settings/registros.h"

namespace zefi {

Resultado<QString> NombreBaseDatos(Contexto& c, int16_t selector) {
  if (Estado e = LeeDatosServer(c, NombreRegistroDe(selector)); !e) return e;
  return CampoServer(c, 3);
}

Estado EjecutaEnBase(Contexto& c, const QString& base, const QString& texto) {
  if (!c.servidor) return errores::Crea(errores::kNoSePuedeCrearObjeto, clases::kServidorSql);
  auto bases = c.servidor->Databases();
  if (!bases) return bases.estado();
  auto bd = bases.valor()->Item(base);
  if (!bd) return bd.estado();
  return bd.valor()->ExecuteImmediate(texto, 0);
}

}  // namespace zefi
