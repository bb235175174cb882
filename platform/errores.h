// Numbers and Spanish descriptions of the failures that the tool itself
// raises (host, components, files). They follow the numbering that the
// installed system's runtime uses, so an administrator who knows those
// messages recognises them. None of them is 4928, 2705, 2627, 547 or 21776:
// those numbers come only from the server and steer the runners.
#pragma once

#include "platform/fallo.h"

namespace zefi::errores {

enum Numero : int32_t {
  kArgumentoNoValido = 5,
  kDesbordamiento = 6,
  kSinMemoria = 7,
  kSubindiceFueraDeIntervalo = 9,
  kInterrupcion = 18,
  kTiposNoCoinciden = 13,
  kSinEspacioCadenas = 14,
  kErrorCargaDll = 48,
  kNombreArchivoIncorrecto = 52,
  kArchivoNoEncontrado = 53,
  kErrorES = 57,
  kDiscoLleno = 61,
  kEntradaPasaDelFinal = 62,
  kDispositivoNoDisponible = 68,
  kPermisoDenegado = 70,
  kAccesoRuta = 75,
  kRutaNoEncontrada = 76,
  kUsoNoValidoNull = 94,
  kNoSePuedeCrearObjeto = 429,
  kObjetoNoAdmite = 438,
  kArgumentoConNombre = 448,
  kArgumentoNoOpcional = 449,
  kNumeroArgumentos = 450,
  kPuntoEntradaDll = 453,
  kServidorRemoto = 462,
  kErrorCifrado = 5001,
  kErrorRegistro = 5002,
  kErrorOdbc = 3146,
};

// The description that goes with a number above ("" for unknown numbers).
QString Descripcion(int32_t numero);

// A failure with the number's own description; `detalle`, when given, is
// appended after ": " so the log names the file or value concerned.
Fallo Crea(int32_t numero, const QString& detalle = {});

}  // namespace zefi::errores
