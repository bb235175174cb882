// Mapping of the tool's Windows-form paths to host paths on POSIX, and the
// one translation of host error numbers (errno) into the tool's failures.
//
// A drive letter goes through a drive folder in Wine's manner: its entries
// "c:", "d:"... are the host folders of those drives (links or folders); a
// drive without an entry is a missing drive. "\" and "/" both separate; a
// path without a drive is relative to the current folder, a path that starts
// with a single separator is on drive C:, and "\\server\share" is a network
// path, which this host cannot reach. "." is dropped and ".." never climbs
// above the drive's root. Every existing component is found ignoring letter
// case when there is no exact match; a missing one keeps the name given.
#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

#include "platform/fallo.h"

namespace zefi::rutas {

// A Windows-form path taken apart, before the file system is consulted.
struct RutaPartida {
  enum class Tipo { kUnidad, kRelativa, kRed, kIncorrecta };
  Tipo tipo = Tipo::kIncorrecta;
  QChar unidad;        // upper-case drive letter, for kUnidad
  QStringList partes;  // components; for kRelativa it may start with ".."
};

// Pure: parses `ruta`. An empty path, a character that Windows does not allow
// in a name (control characters, < > : " | ? *) or a ":" anywhere but after
// the drive letter make it kIncorrecta.
RutaPartida Parte(const QString& ruta);

// The host path of `ruta`, with `carpetaUnidades` as the drive folder.
// Fails with 68 for a missing drive, 52 for a bad name or a network path.
// A missing component does not fail here: opening the result does.
Resultado<QByteArray> AAnfitrion(const QString& ruta, const QString& carpetaUnidades);

// The failure for host error `codigo` on `ruta` (the tool's path, named in
// the description). ENOENT is told apart by `rutaAnfitrion`'s folder: 53 when
// it exists, 76 when it does not.
Fallo FalloPosix(int codigo, const QString& ruta, const QByteArray& rutaAnfitrion);

}  // namespace zefi::rutas
