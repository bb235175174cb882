// Windows: the driver manager and its drivers are system DLLs that the
// login loads from the system folder.
#include "platform/controlador_odbc.h"

#include "platform/diferidas_windows.h"

namespace zefi::controlador_odbc {

Estado Administrador() { return diferidas::Asegura("ODBC32.dll"); }

}  // namespace zefi::controlador_odbc
