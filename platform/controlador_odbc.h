// The ODBC driver that a connection string template names: the login's
// failures and the check-only start name it. It loads at the login; loaded
// ahead on a thread of its own, it saved nothing measurable on two cores.
#pragma once

#include <QByteArray>
#include <QString>

#include "platform/fallo.h"

namespace zefi::controlador_odbc {

// The driver that a connection string template names in DRIVER=, without
// its braces and blanks; empty when it names none. Attributes are read as
// the driver manager reads them: keywords in any letter case, a braced
// value may hold ";" and "=". The one reading of DRIVER= for the braces'
// rule, the failure's driver name, the Windows catalogue and the
// check-only start.
QString Nombre(const QString& plantilla);

// Whether the driver manager can be used: on Windows, ODBC32.dll loads from
// the system folder and has every function that the program calls (a
// trimmed system or an application-control policy may withhold it); the
// failure names the DLL or the function. Before the first ODBC call, so that
// no call can find it missing. On POSIX the driver manager is linked in.
Estado Administrador();

}  // namespace zefi::controlador_odbc
