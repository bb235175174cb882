// The server object ("SQLDMO.SQLServer") on ODBC, and the pieces of it that
// are tested without a server: the connection string and the reading of
// diagnostics. CreaServidorOdbc (settings/fabricas.h) makes the object.
//
// One connection per object. Connect fills the template's placeholders
// {servidor}, {usuario} and {clave}, each written as a braced value in the
// form the template's driver reads, and logs in with the login timeout;
// statements have no timeout, as an update may run long. Item switches the
// connection to the database with USE and the name as a quoted identifier;
// ExecuteImmediate runs the text's batches (settings/lotes.h) in the
// database it was taken from, and refuses a text holding a NUL, which the
// driver would cut there (kArgumentoNoValido). A failure carries the SQL Server message
// number; driver-side failures carry errores::kErrorOdbc. The password
// never appears in a failure.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/fallo.h"

namespace zefi::odbc {

// How the driver reads a braced attribute value.
enum class Llaves {
  kFreeTds,      // ends at the first "};"; "}}" stays as it is
  kMicrosoft,    // "}}" stands for "}"
  kDesconocida,  // no DRIVER in the template (a DSN): only values without "}"
};

// The rule of the template's DRIVER: FreeTDS when its name holds "FreeTDS"
// or "tdsodbc" (letter case ignored), Microsoft's for any other driver.
Llaves ReglaDe(const QString& plantilla);

// Fills the placeholders in one pass, so a field never reaches another
// placeholder. Each placeholder must be a whole value (right after "=", and
// followed by ";" or the end, where a ";" is added). A field that the rule
// cannot carry (a NUL; "};" for FreeTDS; any "}" when the driver is
// unknown) is refused with kArgumentoNoValido naming the field, never its
// value; so is a template that breaks the placement rule.
Resultado<QString> CadenaConexion(const QString& plantilla, const QString& servidor, const QString& usuario,
                                  const QString& clave);

// One diagnostic record as SQLGetDiagRecW gives it.
struct Diagnostico {
  QString estado;  // SQLSTATE, five characters
  int32_t nativo = 0;
  QString texto;
};

// The message without the driver's leading "[...]" groups.
QString SinPrefijos(const QString& texto);

// The failure that a call's records describe, or none. Records whose
// SQLSTATE is of class 01 are information and never a failure. The number
// is the native number of the first error record; its description joins
// every error text in order, prefixes removed. Native 0 gives kErrorOdbc
// with the SQLSTATE. `huboError` (a call returned SQL_ERROR) with no error
// record still fails, as kErrorOdbc with the last record's text.
std::optional<Fallo> FalloDe(const std::vector<Diagnostico>& registros, bool huboError);

}  // namespace zefi::odbc
