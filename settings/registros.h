// Settings of the installed system: the executables folder and the two
// connection records under "Software\ZEFI" of the local-machine hive.
#pragma once

#include <QString>

#include "platform/fallo.h"
#include "records/contexto.h"

namespace zefi {

// Not inline, as in platform/catalogo.h: one copy per file.
const QString kHiveLocalMachine = QStringLiteral("&H80000002");
const QString kClaveZefi = QStringLiteral("Software\\ZEFI");

// Reads one value of "Software\ZEFI" through the window's registry reader.
Resultado<QString> LeeValorRegistro(Contexto& c, const QString& nombreValor);

// Reads a connection record and splits it at every "|" into CamposServer
// (nothing trimmed, empty fields count, an empty value gives no field). A
// failed read leaves CamposServer empty.
Estado LeeDatosServer(Contexto& c, const QString& nombreValor);

// Field `indice` of CamposServer; fails with 9 when there is no such field.
Resultado<QString> CampoServer(const Contexto& c, int indice);

// The record of a database selector: 2 "DatosServerDos", 1 "DatosServerUno";
// any other selector gives the empty name (a value that does not exist).
QString NombreRegistroDe(int16_t selector);

}  // namespace zefi
