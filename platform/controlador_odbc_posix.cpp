// unixODBC: the driver manager is linked in, so it is always there.
#include "platform/controlador_odbc.h"

namespace zefi::controlador_odbc {

Estado Administrador() { return {}; }

}  // namespace zefi::controlador_odbc
