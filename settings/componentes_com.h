// The installed system's own components on Windows, reached through COM as a
// late-bound client reaches them: the object is created from its class name
// (ProgID) and its member is looked up by name and called through IDispatch
// with VARIANT arguments. Arguments that the interface takes by reference go
// by reference and come back with what the component left in them.
//
// Each object initialises COM (single-threaded apartment) on the thread that
// creates it and must be used and destroyed on that thread.
//
// A call whose result is used is made as a method or a property get, one
// whose result is dropped as a method. A failing call gives the number and
// description that the component raised (its runtime's number when the error
// is one of the runtime's, otherwise the HRESULT); a member the object lacks
// gives 438, a wrong argument type 13, a wrong argument count 450, a missing
// argument 449, memory running out 7, and a Null result 94, as a late-bound
// caller sees them.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

#include "platform/componentes.h"
#include "platform/fallo.h"

namespace zefi {

// A class that is not registered, or whose object cannot be created, fails
// with 429 and its usual description; the failure's `causa` holds the
// HRESULT and what it means: the class not registered, registered only for
// programs of the other bitness (the other registry view), its file not
// found or of the other bitness, access denied, or an object without
// IDispatch.
Resultado<std::unique_ptr<LectorRegistro>> CreaLectorRegistroCom(const QString& clase);
Resultado<std::unique_ptr<Cifrador>> CreaCifradorCom(const QString& clase);
Resultado<std::unique_ptr<EscritorRegistro>> CreaEscritorRegistroCom(const QString& clase);

// The in-process server files that the registry names for `clases`
// (InprocServer32 of each class's CLSID, in this process's view), their
// environment references expanded and a bare name found as LoadLibrary
// would look for it; each once, in order. A class that is not registered,
// or that names no such file, adds nothing.
QStringList ArchivosServidoresCom(const QStringList& clases);

// How a failed call reads to the caller. `hresult` is what the call itself
// returned; `miembro` names the member ("Clase.Miembro").
Fallo FalloDeLlamada(int32_t hresult, const QString& miembro);
// What the component raised (DISP_E_EXCEPTION): the number is `wCode` when
// it is not 0, else what `scode` reads as; an empty description is the
// number's own.
Fallo FalloDeExcepcion(uint16_t wCode, int32_t scode, const QString& descripcion);

}  // namespace zefi
