// How the registry file is replaced on this host: read and rewritten as one
// step for every writer that takes the same lock, never written in place,
// and given what the old file had. One file per host implements it
// (registro_reg_posix.cpp).
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

#include "platform/fallo.h"

namespace zefi::reg {

// What a rewrite makes of the file's current bytes (nullopt when there is
// no file yet): the new bytes, or a failure that leaves the file alone.
using Reescritura = std::function<Resultado<QByteArray>(const std::optional<QByteArray>& actual)>;

// Replaces the file `ruta` (its links followed) with what `reescribe`
// makes of its bytes. On POSIX:
// - No lock of the file itself is taken or awaited: anyone who may read the
//   file could hold one, and so keep every stamp from being stored. Writers
//   exclude each other through the installation's lock (platform/bloqueo.h),
//   which the caller holds and which only the installation's owner can
//   open. When the file was replaced between the read and the rename (a
//   writer that did not take it), it is read again and the change made anew.
// - The new bytes go to a new file beside the old one (created with
//   O_EXCL|O_NOFOLLOW), which takes the old one's owner, group, mode bits
//   and access ACL, and no ACL when the old one had none (not the folder's
//   default); it is synced, renamed over the old one, and the folder is
//   synced. A file that did not exist is created only if it still does not.
// - An old file without any write bit is not replaced (kPermisoDenegado),
//   whoever runs the tool.
// Any failure before the rename removes the new file: the old one stays
// whole. Host errors map as rutas::FalloPosix does (a full disk 61, a folder
// or file system that takes no new file 70) and name `ruta`; an owner,
// group or rights that the new file cannot be given is kPermisoDenegado.
Estado Reescribe(const QString& ruta, const Reescritura& reescribe);

}  // namespace zefi::reg
