#include "settings/registros.h"

#include "platform/catalogo.h"
#include "platform/errores.h"

namespace zefi {

Resultado<QString> LeeValorRegistro(Contexto& c, const QString& nombreValor) {
  c.ClaveRegistro = kClaveZefi;
  c.NombreValor = nombreValor;
  // Key and name are already stored in the context here, so they stay set even when this fails.
  if (!c.lector) return errores::Crea(errores::kNoSePuedeCrearObjeto, clases::kLectorRegistro);
  return c.lector->GetRegValue(kHiveLocalMachine, c.ClaveRegistro, c.NombreValor);
}

Estado LeeDatosServer(Contexto& c, const QString& nombreValor) {
  // A failed read leaves no fields behind: no stale record (nor a deciphered
  // password) survives it.
  c.CamposServer.clear();
  Resultado<QString> texto = LeeValorRegistro(c, nombreValor);
  if (!texto) return texto.estado();
  // "a||b" gives "a", "" and "b". Splitting an empty text would give one empty field, hence the
  // test.
  if (!texto.valor().isEmpty()) c.CamposServer = texto.valor().split(u'|', Qt::KeepEmptyParts);
  return {};
}

Resultado<QString> CampoServer(const Contexto& c, int indice) {
  if (indice < 0 || indice >= c.CamposServer.size())
    return errores::Crea(errores::kSubindiceFueraDeIntervalo);
  return c.CamposServer.at(indice);
}

QString NombreRegistroDe(int16_t selector) {
  switch (selector) {
    case 2:
      return QStringLiteral("DatosServerDos");
    case 1:
      return QStringLiteral("DatosServerUno");
    default:
      return {};
  }
}

}  // namespace zefi
