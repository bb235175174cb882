// Settings of the host layer and of the server access, read once from the
// process environment. None of them is a secret.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

#include "platform/entorno.h"
#include "platform/fallo.h"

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
  // script, split into words; the host adds the script as its last argument (see Entorno::IniciaLote).
  QStringList interprete;
  // ZEFI_CODIGO_PAGINA: the 8-bit code page of text files; on Windows the
  // system's ANSI code page ("Locale") unless given. A name given must be
  // one that CodigoPagina::AsciiSeguro accepts.
  QByteArray codigoPagina;
  // ZEFI_CODIGO_PAGINA_CMD (not on Windows, which asks the system): the code
  // page in which Wine's cmd reads a command script, Wine's OEM code page.
  // Unless given, the one that Wine takes from the session's locale
  // (anfitrion::CodigoPaginaCmdPorDefecto); empty when that cannot be told,
  // and then only a script in plain ASCII is written for cmd.
  QByteArray codigoPaginaCmd;

  // Values from the environment, host defaults for what it does not give.
  static Ajustes DelEntorno();

  // The first setting that the program cannot work with, as a failure that
  // names it; success when there is none. A program start checks it before
  // doing anything else.
  Estado Valida() const;
};

// How `interprete` (ZEFI_INTERPRETE's words) reads a command script: cmd or
// cmd under Wine, or a POSIX shell (sh, bash, dash...). Words that only run
// the next one (env, nice, nohup, sudo, doas and their options and
// variable settings) are passed over. Nothing when the interpreter cannot
// be told: a program that is neither, or wrapper options that are not
// understood.
std::optional<TipoInterprete> ClasificaInterprete(const QStringList& interprete);

}  // namespace zefi

namespace zefi::anfitrion {
// Host defaults, defined in the host's own file.
QString ArchivoRegistroPorDefecto();
QString CarpetaUnidadesPorDefecto();
QStringList InterpretePorDefecto();
QString PlantillaOdbcPorDefecto();
QByteArray CodigoPaginaPorDefecto();
QByteArray CodigoPaginaCmdPorDefecto();
// False where the host always runs its own command interpreter.
bool InterpreteConfigurable();
}  // namespace zefi::anfitrion

