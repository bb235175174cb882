#include "scripts/script_manual.h"

#include <array>

#include "records/log.h"
#include "scripts/ejecucion.h"
#include "scripts/textos.h"

namespace zefi {
namespace {

using Texto = QString (*)();

// ScriptFondLaboresPreaprob is not run a second time after itself: once the
// first ALTER has gone through, a repeat changes nothing and only costs
// another pass over the table.
constexpr std::array<Texto, 7> kSecuenciaDos{
    ScriptFondLabores,        ScriptFondLaboresPreaprob, ScriptPrcCesion,       ScriptFondosTarifaUnica,
    ScriptStatusActPrincipal, ScriptActualizacion,       ScriptActPrincipalDos,
};
constexpr std::array<Texto, 3> kSecuenciaUno{ScriptStatusActPrincipal, ScriptActualizacion,
                                             ScriptActPrincipalUno};

template <std::size_t N>
Estado Aplica(Contexto& c, const QString& base, const std::array<Texto, N>& secuencia) {
  for (Texto texto : secuencia)
    if (Estado e = EjecutaEnBase(c, base, texto()); !e) return e;
  return {};
}

Estado EjecutaSecuencia(Contexto& c, int16_t selector) {
  auto base = NombreBaseDatos(c, selector);
  if (!base) return base.estado();
  return selector == 1 ? Aplica(c, base.valor(), kSecuenciaUno) : Aplica(c, base.valor(), kSecuenciaDos);
}

}  // namespace

void EjecutaScriptManual(Contexto& c, int16_t selector) {
  const Estado e = EjecutaSecuencia(c, selector);
  if (e) return;
  EscribeLog(c.entorno, kLogError, c.CarpetaLog,
             e.fallo().MensajeLog(QStringLiteral("Ejecuta Script manual")));
  c.HayError = true;
}

}  // namespace zefi
