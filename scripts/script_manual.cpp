#include "scripts/script_manual.h"

#include <array>
#include <optional>

#include "platform/errores.h"
#include "records/log.h"
#include "scripts/ejecucion.h"
#include "scripts/textos.h"

namespace zefi {
namespace {

// An embedded text and its name, which the line of a stop gives.
struct Texto {
  QString (*texto)();
  const char16_t* nombre;
};

// ScriptFondLaboresPreaprob is not run a second time after itself: once the
// first ALTER has gone through, a repeat changes nothing and only costs
// another pass over the table.
constexpr std::array<Texto, 7> kSecuenciaDos{{
    {ScriptFondLabores, u"ScriptFondLabores"},
    {ScriptFondLaboresPreaprob, u"ScriptFondLaboresPreaprob"},
    {ScriptPrcCesion, u"ScriptPrcCesion"},
    {ScriptFondosTarifaUnica, u"ScriptFondosTarifaUnica"},
    {ScriptStatusActPrincipal, u"ScriptStatusActPrincipal"},
    {ScriptActualizacion, u"ScriptActualizacion"},
    {ScriptActPrincipalDos, u"ScriptActPrincipalDos"},
}};
constexpr std::array<Texto, 3> kSecuenciaUno{{
    {ScriptStatusActPrincipal, u"ScriptStatusActPrincipal"},
    {ScriptActualizacion, u"ScriptActualizacion"},
    {ScriptActPrincipalUno, u"ScriptActPrincipalUno"},
}};

// `fallido`: the number, from 1, of the text that failed.
template <std::size_t N>
Estado Aplica(Contexto& c, const QString& base, const std::array<Texto, N>& secuencia, int& fallido) {
  for (const Texto& t : secuencia) {
    ++fallido;
    if (Estado e = EjecutaEnBase(c, base, t.texto(), QString::fromUtf16(t.nombre), 0); !e) return e;
  }
  return {};
}

Estado EjecutaSecuencia(Contexto& c, int16_t selector, std::optional<int>& fallido) {
  auto base = NombreBaseDatos(c, selector);
  if (!base) return base.estado();
  int numero = 0;
  Estado e = selector == 1 ? Aplica(c, base.valor(), kSecuenciaUno, numero)
                           : Aplica(c, base.valor(), kSecuenciaDos, numero);
  if (!e) fallido = numero;
  return e;
}

}  // namespace

void EjecutaScriptManual(Contexto& c, int16_t selector) {
  std::optional<int> fallido;
  const Estado e = EjecutaSecuencia(c, selector, fallido);
  if (e) return;
  // Not sent, or cancelled, for a stop: the run writes the stop's line.
  if (e.fallo().numero == errores::kInterrupcion) return;
  Contexto::ResultadoBase& resultado = c.ResultadoDe(selector);
  resultado.loteFallido = fallido;
  resultado.error = e.fallo().numero;
  RegistraFallo(c, QStringLiteral("Ejecuta Script manual"), e.fallo());
}

}  // namespace zefi
