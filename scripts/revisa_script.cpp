#include "scripts/revisa_script.h"

#include <algorithm>

#include "platform/errores.h"
#include "platform/lector_texto.h"
#include "scripts/ejecuta_script.h"

namespace zefi {
namespace {

constexpr int64_t kFinLinea = 2;  // the CR LF the runner puts after every line

}  // namespace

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
  const int64_t maximo = LargoMaximoLote(tamPaquete);

  int64_t largo = 0;   // of the batch being collected
  int64_t inicio = 0;  // its first line
  int64_t lineaNul = 0;  // the batch's first line holding a NUL
  auto rechaza = [&r](Fallo f, int64_t linea) {
    r.rechazo = std::move(f);
    r.lineaRechazo = linea;
    return r;
  };
  // The batch collected so far goes to the server, as the runner would send it.
  auto envia = [&]() -> bool {
    if (largo == 0) return true;
    if (lineaNul != 0) return false;
    ++r.lotes;
    if (largo > r.loteMasLargo) {
      r.loteMasLargo = largo;
      r.lineaLoteMasLargo = inicio;
    }
    largo = 0;
    return true;
  };

  // The runner reads the first line without asking for the end (an empty
  // file fails there), later ones only while lines are left.
  for (bool primera = true; primera || !lector.Fin(); primera = false) {
    auto linea = lector.LeeLinea(std::max<int64_t>(maximo - largo - kFinLinea, 8));
    r.forma = FormaDe(lector);
    if (!linea) {
      if (linea.fallo().numero == errores::kSinEspacioCadenas) {
        const int64_t empieza = largo == 0 ? r.lineas + 1 : inicio;
        return rechaza(FalloLoteLargo(empieza, tamPaquete), empieza);
      }
      return rechaza(linea.fallo(), largo == 0 ? r.lineas + 1 : inicio);
    }
    ++r.lineas;
    const QString& texto = linea.valor();
    if (EsSeparador(texto)) {
      if (!envia()) return rechaza(FalloLoteNulo(inicio, lineaNul), inicio);
      continue;
    }
    if (largo == 0) {
      inicio = r.lineas;
      lineaNul = 0;
    }
    if (largo + texto.size() + kFinLinea > maximo) return rechaza(FalloLoteLargo(inicio, tamPaquete), inicio);
    largo += texto.size() + kFinLinea;
    if (lineaNul == 0 && texto.contains(QChar(u'\0'))) lineaNul = r.lineas;
  }
  if (!envia()) return rechaza(FalloLoteNulo(inicio, lineaNul), inicio);
  return r;
}

}  // namespace zefi
