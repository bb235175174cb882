// How the tool's two writers replace a file on a POSIX host: a new file made
// beside the old one and renamed over it (the registration batch,
// platform/lote_posix.cpp; the registry file, settings/registro_reg_posix.cpp).
// What each writer refuses on its own, shared with the check-only start, and
// what the host itself would refuse, asked without writing anything.
// The two replace differently on purpose: the batch replaces a link itself
// and needs nothing of the old file; the registry file's writer follows the
// link, reads the old file under its lock, keeps its owner, mode and access
// list, and syncs. What both do the same (writing every byte, waiting for a
// lock, shared with the installation's lock) is here.
#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

#include <chrono>
#include <utility>

#include "platform/fallo.h"

namespace zefi::reemplazo {

// No write permission bit at all: read-only as Windows has it, whoever runs
// the tool (root, who may write anyway, is refused too).
bool SoloLectura(mode_t modo);

// The folder of a host path ("." for a bare name, "/" for the root's files)
// and its last component.
QByteArray CarpetaDe(const QByteArray& ruta);
QByteArray NombreDe(const QByteArray& ruta);

// The path that the registry writer replaces: `ruta` with every link
// followed (the new file goes beside the link's target, not beside the
// link), or `ruta` itself when nothing is there. Fails, naming `original`,
// when the path cannot be followed (a folder on the way that may not be
// searched, a link loop).
Resultado<QByteArray> RutaReal(const QString& original, const QByteArray& ruta);

// The batch writer's own refusals of what is now at `ruta` (looked at
// without following a link, which is replaced): a folder (the number of
// EISDIR) and a read-only file (70). Nothing, a link or another file passes.
Estado RechazoDelLote(const QString& original, const QByteArray& ruta);

// Whether this process can give a new file the owner and group of `st`: root
// always; another user only its own user and one of its groups. The failure
// the writer gives when it cannot.
bool PuedeConservar(const struct stat& st);
Fallo NoSeConserva(const QString& original, const struct stat& st);

// `bytes` in a new file made beside `ruta` with `modo` (less the umask),
// renamed over whatever is at `ruta` (a link there is replaced, not
// followed); the new file's device and inode. A failure leaves nothing
// beside it and what was at `ruta` as it was.
Resultado<std::pair<dev_t, ino_t>> EscribeNuevo(const QString& original, const QByteArray& ruta,
                                                const QByteArray& bytes, mode_t modo);

// What the host would refuse, asked without writing, when a new file is made
// in `ruta`'s folder and renamed over `ruta` (which may be missing): a
// folder that is missing or is not one, that this process may not add files
// to (its rights, a read-only file system, the immutable flag), or whose
// names cannot be removed (the append-only flag: the new file's own name
// cannot be renamed away); a file at `ruta` that cannot be replaced (the
// immutable or append-only flag, read with FS_IOC_GETFLAGS, or statx where
// the file cannot be opened; in a folder with the sticky bit, another user's
// file in another user's folder). The numbers are those the writes would
// give (76 a missing folder, 70 a refusal), naming `original`. What it
// cannot tell: a full disk, a file system that fails the write itself.
Estado PreveReemplazo(const QString& original, const QByteArray& ruta);

// Writes every byte of `bytes` to `fd`, going on after a partial or
// interrupted write; a failure names `original` (the host path `ruta`).
Estado EscribeTodo(int fd, QByteArrayView bytes, const QString& original, const QByteArray& ruta);

// flock `modo` (LOCK_EX or LOCK_SH) on `fd`, tried again every `paso` while
// another process holds it, for `limite` in all (zero: tried once). kTomado,
// kOcupado when it was still held, or the host's error number.
inline constexpr int kTomado = 0;
inline constexpr int kOcupado = -1;
int EsperaCerrojo(int fd, int modo, std::chrono::milliseconds limite, std::chrono::milliseconds paso);

}  // namespace zefi::reemplazo
