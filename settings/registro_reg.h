// The local-machine hive of this host: a registry export file (.reg), as
// regedit writes it, so an administrator can export the system's key from a
// Windows machine and use that file.
//
// Accepted files: header "Windows Registry Editor Version 5.00" or
// "REGEDIT4"; UTF-16LE with BOM, UTF-8 with or without BOM, or Windows-1252
// (a file without BOM that is not valid UTF-8). Keys as
// "[HKEY_LOCAL_MACHINE\Software\ZEFI]"; key and value names compare without
// regard to letter case; when a key or value appears more than once the last
// one counts, as an import would leave it ("[-key]" and "name"=- delete).
//
// Keys are seen as the installed system, a 32-bit program, sees them: on
// 64-bit Windows its "Software\X" of this hive is
// "Software\WOW6432Node\X", and that is what regedit exports there. So a key
// "Software\X" stands for "HKEY_LOCAL_MACHINE\Software\WOW6432Node\X" when
// the file holds that key (a section of it or below it, after its last
// deletion), otherwise for "HKEY_LOCAL_MACHINE\Software\X". The reader and
// the writer both follow this rule, so a value is written where it is read.
//
// Reader (`GetRegValue`): string values ("text" with the \\ and \" escapes),
// and hex(2) (REG_EXPAND_SZ) / hex(1) (REG_SZ) bytes, continued over lines
// ending in "\" (one that ends the file continues with nothing), read as text
// (UTF-16LE in version 5.00 files, the file's 8-bit code page in REGEDIT4
// files) up to the first NUL. Other kinds (dword:, hex:, ...) read as a value
// that does not exist: the empty text. A missing or unreadable file, one
// without a known header, or a UTF-16 one with a stray last byte, fails. The
// file is read afresh at every call.
//
// Writer (`WriteRegistry`): section S is the key "Software\S" as seen above
// (so "ZEFI" is where the system's own settings live). It stores one string
// value: the last line of that value is rewritten after its "=", otherwise
// the line is added after the last value of the key's last section,
// otherwise a new section is appended. Every other byte of the file stays as
// it was; new text uses the file's encoding and line ends (a blank line
// first when the line before ends a hex value in "\"). The new bytes are
// read back before they are stored: if they would decode in another
// encoding, or the value would not read as written, or any other value would
// read otherwise, the write fails. The file is read and replaced under an
// advisory lock, never written in place: the new file is written beside the
// old one, given the old one's owner, group and rights, and renamed over it
// (registro_reg_anfitrion.h), so a failed write leaves the old file whole. A
// file that does not exist yet is created as regedit would on 32-bit
// Windows: UTF-16LE with BOM, CR LF, header "Windows Registry Editor Version
// 5.00", key "HKEY_LOCAL_MACHINE\Software\S"; its folder must exist.
// Failures: kArchivoNoEncontrado (reader, no file), kPermisoDenegado (also a
// folder that takes no new file, a file held locked too long, an owner or
// rights that the new file cannot be given), kDiscoLleno, kRutaNoEncontrada
// (no folder), kErrorRegistro (format, encoding), kArgumentoNoValido (a
// name or value holding a line break or NUL, which a .reg string line cannot
// hold); other host errors as rutas::FalloPosix maps them.
#pragma once

#include <QString>

namespace zefi::reg {

// Not inline, as in platform/catalogo.h: one copy per file.
const QString kRaizLocal = QStringLiteral("HKEY_LOCAL_MACHINE");
const QString kNodoWow64 = QStringLiteral("WOW6432Node");

// The key of a section before the 32-bit view: "HKEY_LOCAL_MACHINE\Software\S".
QString ClaveDeSeccion(const QString& seccion);

}  // namespace zefi::reg
