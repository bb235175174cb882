// Windows: the driver manager and its drivers are system DLLs that the
// login loads from the system folder; nothing is loaded ahead of it.
#include "platform/controlador_odbc.h"

namespace zefi::controlador_odbc {

void Adelanta(const QString&) {}
void Espera() {}

}  // namespace zefi::controlador_odbc
