// The ODBC driver, loaded ahead of the first login. Loading the driver is
// a good part of the time to the ready window (FreeTDS's pulls in GnuTLS
// and Kerberos), and nothing before the login needs it, so it is loaded on
// a thread of its own beside Qt's start. Only the load is moved: the login
// still comes after the checks, and sends what it sent.
#pragma once

#include <QByteArray>
#include <QString>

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

}  // namespace zefi::controlador_odbc
