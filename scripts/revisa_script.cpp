#include "scripts/revisa_script.h"

#include <algorithm>

#include "platform/errores.h"

namespace zefi {
namespace {

constexpr int64_t kFinLinea = 2;  // the CR LF the runner puts after every line

bool EsSeparador(const QString& linea) {
  if (linea.size() > 8) return false;
  const QString mayusculas = linea.toUpper();
  return mayusculas == QLatin1String("GO") || mayusculas == QLatin1String("EXIT");
}

// The same limit and words as the runner's refusal, so that the check names
// the batch the run would name.
Fallo LoteDemasiadoLargo(int64_t linea, int32_t tamPaquete) {
  const int64_t bytes = int64_t{65536} * tamPaquete;
  return Fallo{errores::kSinEspacioCadenas,
               QStringLiteral("El lote que empieza en la l\u00ednea %1 pasa de %2 bytes, el m\u00e1ximo que "
                              "acepta SQL Server (65536 veces el tama\u00f1o de paquete de red, %3 bytes). "
                              "Div\u00eddalo con l\u00edneas GO.")
                   .arg(linea)
                   .arg(bytes)
                   .arg(tamPaquete)};
}

Fallo LoteConNul(int64_t linea) {
  return Fallo{errores::kArgumentoNoValido,
               QStringLiteral("El lote que empieza en la l\u00ednea %1 contiene un car\u00e1cter NUL (U+0000); "
                              "no se enviar\u00eda.")
                   .arg(linea)};
}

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
  const int64_t maximo = int64_t{65536} * tamPaquete / 2;  // characters: the text travels as UTF-16

  int64_t largo = 0;   // of the batch being collected
  int64_t inicio = 0;  // its first line
  bool nul = false;
  auto rechaza = [&r](Fallo f, int64_t linea) {
    r.rechazo = std::move(f);
    r.lineaRechazo = linea;
    return r;
  };
  // The batch collected so far goes to the server, as the runner would send it.
  auto envia = [&]() -> bool {
    if (largo == 0) return true;
    if (nul) return false;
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
    r.forma = lector.forma();
    if (!linea) {
      if (linea.fallo().numero == errores::kSinEspacioCadenas) {
        const int64_t empieza = largo == 0 ? r.lineas + 1 : inicio;
        return rechaza(LoteDemasiadoLargo(empieza, tamPaquete), empieza);
      }
      return rechaza(linea.fallo(), largo == 0 ? r.lineas + 1 : inicio);
    }
    ++r.lineas;
    const QString& texto = linea.valor();
    if (EsSeparador(texto)) {
      if (!envia()) return rechaza(LoteConNul(inicio), inicio);
      continue;
    }
    if (largo == 0) {
      inicio = r.lineas;
      nul = false;
    }
    if (largo + texto.size() + kFinLinea > maximo) return rechaza(LoteDemasiadoLargo(inicio, tamPaquete), inicio);
    largo += texto.size() + kFinLinea;
    if (texto.contains(QChar(u'\0'))) nul = true;
  }
  if (!envia()) return rechaza(LoteConNul(inicio), inicio);
  return r;
}

}  // namespace zefi
