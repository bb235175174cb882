// The ODBC driver that a connection string template names: the login's
// failures and the check-only start name it. It loads at the login; loaded
// ahead on a thread of its own, it saved nothing measurable on two cores.
#pragma once

#include <QByteArray>
#include <QString>

namespace zefi::controlador_odbc {

// The driver that a connection string template names in DRIVER=, without
// its braces; empty when it names none.
QByteArray Nombre(const QString& plantilla);

}  // namespace zefi::controlador_odbc
