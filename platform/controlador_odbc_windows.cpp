// Windows: the driver manager and its drivers are system DLLs that the
// login loads from the system folder; nothing is loaded ahead of it.
#include "platform/controlador_odbc.h"

#include "platform/diferidas_windows.h"

namespace zefi::controlador_odbc {

void Adelanta(const QString&) {}
void Espera() {}

Estado Administrador() { return diferidas::Asegura("ODBC32.dll"); }

}  // namespace zefi::controlador_odbc
