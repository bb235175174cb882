// The installed system's own components on Windows, reached through COM as a
// late-bound client reaches them: the object is created from its class name
// (ProgID) and its member is looked up by name and called through IDispatch
// with VARIANT arguments. Arguments that the interface takes by reference go
// by reference and come back with what the component left in them.
//
// Each object initialises COM (single-threaded apartment) on the thread that
// creates it and must be used and destroyed on that thread.
//
// A failing call gives the number and description that the component raised
// (its runtime's number when the error is one of the runtime's, otherwise the
// HRESULT); a member the object lacks gives 438, a wrong argument type 13, a
// wrong argument count 450.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

#include "platform/fallo.h"
#include "settings/componentes.h"

namespace zefi {

// nullptr when the class is not registered or its object cannot be created.
std::unique_ptr<LectorRegistro> CreaLectorRegistroCom(const QString& clase);
std::unique_ptr<Cifrador> CreaCifradorCom(const QString& clase);
std::unique_ptr<EscritorRegistro> CreaEscritorRegistroCom(const QString& clase);

// How a failed call reads to the caller. `hresult` is what the call itself
// returned; `miembro` names the member ("Clase.Miembro").
Fallo FalloDeLlamada(int32_t hresult, const QString& miembro);
// What the component raised (DISP_E_EXCEPTION): the number is `wCode` when
// it is not 0, else what `scode` reads as; an empty description is the
// number's own.
Fallo FalloDeExcepcion(uint16_t wCode, int32_t scode, const QString& descripcion);

}  // namespace zefi
