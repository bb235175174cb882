// The build's settings: cipher keys and the update web server's address.
#pragma once

#include <QString>

namespace zefi::claves {

QString Registros();    // deciphers the connection records' passwords
QString Fecha();        // enciphers the date stamp
QString ServidorWeb();  // scheme and host

// Clears a text that held a key or a password before its memory goes back.
void Borra(QString& secreto);

}  // namespace zefi::claves
