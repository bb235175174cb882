// Settings of the host layer and of the server access, read once from the
// process environment. None of them is a secret.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

#include "platform/entorno.h"
#include "platform/fallo.h"

namespace zefi {

struct Ajustes {
  // ZEFI_REGISTRO: the registry export file (.reg) that stands in for the
  // local-machine hive; it must exist. Not used on Windows, where the
  // installed system's components reach the registry itself (empty there).
  QString archivoRegistro;
  // ZEFI_DOSDEVICES (not on Windows, empty there): the drive folder whose
  // entries "c:", "d:"... are the host folders of those drives; it must hold
  // drive C:.
  QString carpetaUnidades;
  // ZEFI_ODBC: connection string template with {servidor}, {usuario}, {clave}.
  QString plantillaOdbc;
  // ZEFI_TIEMPO_LOGIN: login timeout in seconds, a whole number from 1 to
  // kMaxSegundosLogin.
  static constexpr int kMaxSegundosLogin = 3600;
  int segundosLogin = 30;
  // ZEFI_PLAZO_PARADA: after the first stop from outside during the run, the
  // seconds that the batch in progress is given before it is cancelled; a
  // whole number as ZEFI_TIEMPO_LOGIN is.
  int segundosParada = 30;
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
  // Each setting that the environment gave, by name, as it was given
  // (anfitrion::AjusteDado); an empty variable counts as not given. Valida
  // judges these and echoes them; the fields above hold what they gave.
  QMap<QByteArray, QByteArray> dados;

  // Values from the environment, host defaults for what it does not give.
  static Ajustes DelEntorno();

  // The first setting that the program cannot work with, as a failure that
  // names it and shows its value on one line (platform/una_linea.h);
  // success when there is none. In this order: a given value that is not
  // UTF-8 text, a login timeout or a stop's deadline that is not a whole
  // number of seconds from 1 to 3,600, the code pages, the interpreter, then what must exist on
  // the host: the drive folder with its drive C: and the registry file
  // (each only when set, that is not on Windows). A program start checks it
  // before doing anything else.
  Estado Valida() const;
};

// ZEFI_TIEMPO_LOGIN's or ZEFI_PLAZO_PARADA's text as seconds: ASCII digits
// only, from 1 to Ajustes::kMaxSegundosLogin; nothing for anything else.
std::optional<int> LeeSegundosLogin(QByteArrayView texto);

// How `interprete` (ZEFI_INTERPRETE's words) reads a command script: as the
// first word that names cmd (cmd, cmd.exe) or a POSIX shell (sh, bash,
// dash...) by its last path component, letter case aside; words holding `=`
// are passed over. Nothing when no word names one.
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
// The setting `nombre` as the environment holds it: on POSIX its bytes as
// they are, which Qt's text would not keep when they are not UTF-8; on
// Windows its text in UTF-8. Empty when it is not set or set empty.
QByteArray AjusteDado(const char* nombre);
// Why the host cannot use `carpeta` as the drive folder (it does not
// exist, is no folder, or holds no drive C: that can be entered), in a few
// Spanish words; nothing when it can.
std::optional<QString> CarpetaUnidadesInservible(const QString& carpeta);
// Why `archivo` names no registry file (nothing there, or something that
// is not a file), in a few Spanish words; nothing when it names a file or
// when the host cannot tell (the reader then reports it in the run).
std::optional<QString> ArchivoRegistroInservible(const QString& archivo);
}  // namespace zefi::anfitrion

