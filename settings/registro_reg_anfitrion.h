// What the registry file's replacement must keep of the file it replaces,
// on this host: its owner, group and access rights. One file per host
// implements it (registro_reg_posix.cpp).
#pragma once

#include <QFileDevice>
#include <QString>

#include "platform/fallo.h"

namespace zefi::reg {

// Gives the new file open on `nuevo`, not yet in place, what `original`
// has: on POSIX its owner, group, mode bits and access ACL. Does nothing
// when `original` does not exist. Fails with kPermisoDenegado when the host
// will not give them (an owner or group that only a privileged user may
// give), so the caller drops the new file and the old one stays.
Estado ConservaAtributos(QFileDevice& nuevo, const QString& original);

}  // namespace zefi::reg
