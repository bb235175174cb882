/*
 * Measures a script file without sending it: the run's own cut walks the file with no text buffer,
 * and the findings gather in one ExamenScript. A failure to open, size or cut the file goes into
 * rechazo, beside whatever was found before it.
 */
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
  r.otros = lector.OtrosQuePuedenCambiar();
  // The runner takes the length before it reads.
  if (auto longitud = entorno.LongitudArchivo(ruta); !longitud) {
    r.rechazo = longitud.fallo();
    return r;
  }
  // The runner's own walk, measuring instead of sending.
  CorteLotes corte(lector, tamPaquete, nullptr);
  const Estado e = corte.Recorre(
      [&]() -> Estado {
        ++r.lotes;
        // Strictly greater, so the first of equal batches keeps its line: lengths 40, 90, 90
        // report the second batch.
        if (corte.Largo() > r.loteMasLargo) {
          r.loteMasLargo = corte.Largo();
          r.lineaLoteMasLargo = corte.InicioLote();
        }
        return {};
      },
      [] {});
  r.forma = FormaDe(lector);
  r.lineas = corte.Lineas();
  if (!e) {
    r.rechazo = e.fallo();
    // Set for failures of the walk alone; one in opening or sizing the file has no line to name.
    r.lineaRechazo = corte.InicioLote();
  }
  return r;
}

}  // namespace zefi
