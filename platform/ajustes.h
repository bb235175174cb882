// Settings of the host layer and of the server access, read once from the
// process environment. None of them is a secret.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zefi {

struct Ajustes {
  // ZEFI_REGISTRO: the registry export file (.reg) that stands in for the
  // local-machine hive. Not used on Windows, where the installed system's
  // components reach the registry itself.
  QString archivoRegistro;
  // ZEFI_DOSDEVICES (not on Windows): the drive folder whose entries "c:", "d:"... are the
  // host folders of those drives.
  QString carpetaUnidades;
  // ZEFI_ODBC: connection string template with {servidor}, {usuario}, {clave}.
  QString plantillaOdbc;
  // ZEFI_TIEMPO_LOGIN: login timeout in seconds.
  int segundosLogin = 30;
  // ZEFI_INTERPRETE (not on Windows, which always uses cmd): the command interpreter that runs a command
  // script, split into words; the host adds the script as its last argument (see Entorno::IniciaOculto).
  QStringList interprete;
  // ZEFI_CODIGO_PAGINA: the 8-bit code page of text files; on Windows the
  // system's ANSI code page ("Locale") unless given.
  QByteArray codigoPagina;

  // Values from the environment, host defaults for what it does not give.
  static Ajustes DelEntorno();
};

}  // namespace zefi

namespace zefi::anfitrion {
// Host defaults, defined in the host's own file.
QString ArchivoRegistroPorDefecto();
QString CarpetaUnidadesPorDefecto();
QStringList InterpretePorDefecto();
QString PlantillaOdbcPorDefecto();
QByteArray CodigoPaginaPorDefecto();
}  // namespace zefi::anfitrion
