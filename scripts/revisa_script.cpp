#include "scripts/revisa_script.h"

#include "platform/lector_texto.h"
#include "scripts/corte_lotes.h"

namespace zefi {

ExamenScript ExaminaScript(Entorno& entorno, const QString& ruta, int32_t tamPaquete) {
  ExamenScript r;
  r.existe = entorno.ExisteArchivo(ruta);
  if (!r.existe) return r;
  auto abierto = entorno.AbreLectura(ruta);
  if (!abierto) {
    r.rechazo = abierto.fallo();
    return r;
  }
  LectorLineas& lector = *abierto.valor();
  // The runner's own cut, measuring instead of collecting.
  CorteLotes corte(lector, tamPaquete, nullptr);
  Estado e = corte.Empieza();
  while (e && corte.Queda()) {
    e = corte.Recoge();
    if (!e) break;
    if (corte.Largo() == 0) {
      e = corte.Avanza();  // past the separator
      continue;
    }
    ++r.lotes;
    if (corte.Largo() > r.loteMasLargo) {
      r.loteMasLargo = corte.Largo();
      r.lineaLoteMasLargo = corte.InicioLote();
    }
  }
  r.forma = FormaDe(lector);
  r.lineas = corte.Lineas();
  if (!e) {
    r.rechazo = e.fallo();
    r.lineaRechazo = corte.InicioLote();
  }
  return r;
}

}  // namespace zefi
