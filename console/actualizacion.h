// The window's operations as plain code: load, "Iniciar", the update run
// and unload. frmActualiza forwards its events here.
#pragma once

#include "records/contexto.h"

namespace zefi {

// Not inline, as in platform/catalogo.h: one copy per file.

// The window's caption, which also titles the run's closing box.
const QString kTituloVentana = QStringLiteral("Actualizacion 2.9.6.1 Correciones a Programas Preaprobados");

// Status texts of lblActualiza.
const QString kTextoActualizando = QStringLiteral("Actualizando la Base de Datos . . .");  // design text
const QString kTextoListo = QStringLiteral("De click en Iniciar para actualizar de la base de datos");
const QString kTextoCompletada = QStringLiteral("Completada la Actualizaci\u00f3n");

// How the start-up sequence ended. The window keeps its ready marker false
// until Carga gives Lista, and sets it then.
enum class ResultadoCarga {
  Lista,           // both checks passed: the window takes input
  Cerrar,          // a check gave false: unload at once
  FalloInesperado  // a component could not be created: show "Salir" only
};

// The start-up sequence: clears HayError, logs the in-process server files
// that others may change (AvisaServidoresCambiables), creates the server
// object and the registry reader through the catalog (a creation failure: "Salir" shown, the
// description in an information box, FalloInesperado, nothing logged),
// RegistraDLLs, VerificaNombreMaquina, VerificaNombreBasesDatos only when the
// first gave true (either false: Cerrar), then the ready text and HayError
// cleared again so nothing raised while loading reaches the run's outcome.
ResultadoCarga Carga(Contexto& c);

// "Iniciar" pressed: status text, one pass of event processing, "Iniciar"
// disabled, then Actualizar. The window makes sure it runs once. When the
// user asked to leave during that pass the run does not start and the
// result is false; the window then carries the close out.
bool IniciarPulsado(Contexto& c);

// The update run: "Salir" hidden, CarpetaLog from PathEjecutables, the
// scripts of database two then one under the hourglass, the date stamp,
// progress 100, the outcome box titled with the window caption (and, when
// HayError is false, the success line written after the box closes), then
// "Salir" enabled and shown. A failure of its own steps is logged with
// HayError raised and ends the run where it stands, with no box.
// With c.parada, a stop from outside stops the run before its next batch
// (Parada): one error-log line "Error en Actualizar. Descripción del error:
// " and DetalleInterrupcion, HayError raised, the pointer back to normal,
// no stamp, no box; the caller then ends the program with the stop's status.
// A stop that left nothing unsent (it came with the last batch, or while
// the stamp was written) undoes nothing: the stamp is stored and the success
// line written, without the box, and the caller ends with the run's status.
void Actualizar(Contexto& c);

// What the error-log line of a stop says: the stop, the database the run
// was working on, and the last batch sent (its script file and the line
// where it starts, or the embedded text; its first line; whether a second
// stop cancelled it), and the embedded texts sent until then.
QString DetalleInterrupcion(const Contexto& c, const Senal& senal);

// Unload: disconnects the server object (a failure is shown in a critical
// box) and releases it, then releases the reader. Never refuses.
void Descarga(Contexto& c);

// The log folder derived from PathEjecutables: the upper-cased text up to and
// including the character after its first "ZEFI" (its first four characters
// when there is none), then "Actualizacion ZEFI 2.9.6.1\".
QString CarpetaLogDe(const QString& pathEjecutables);

}  // namespace zefi
