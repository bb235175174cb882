// The ODBC driver, loaded ahead of the first login. Loading the driver is
// a good part of the time to the ready window (FreeTDS's pulls in GnuTLS
// and Kerberos), and nothing before the login needs it, so it is loaded on
// a thread of its own beside Qt's start. Only the load is moved: the login
// still comes after the checks, and sends what it sent.
#pragma once

#include <QByteArray>
#include <QString>

#include "platform/fallo.h"

namespace zefi::controlador_odbc {

// The driver that a connection string template names in DRIVER=, without
// its braces and blanks; empty when it names none. Attributes are read as
// the driver manager reads them: keywords in any letter case, a braced
// value may hold ";" and "=". The one reading of DRIVER= for the preload,
// the braces' rule, the failure's driver name and the check-only start.
QString Nombre(const QString& plantilla);

// Starts loading the template's driver, the way the driver manager will find
// it. Failures are left to the login, which reports them.
void Adelanta(const QString& plantilla);

// Returns once the load started by Adelanta has ended: the driver manager is
// not used from two threads at once.
void Espera();

// Whether the driver manager can be used: on Windows, ODBC32.dll loads from
// the system folder and has every function that the program calls (a
// trimmed system or an application-control policy may withhold it); the
// failure names the DLL or the function. Before the first ODBC call, so that
// no call can find it missing. On POSIX the driver manager is linked in.
Estado Administrador();

}  // namespace zefi::controlador_odbc
