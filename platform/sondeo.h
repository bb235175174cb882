// What the check-only start learns from the host without writing anything:
// whether a folder would take a new file, whether the registration batch's
// interpreter is there, whether the date stamp could be stored. One file per
// host implements it (sondeo_posix.cpp, sondeo_windows.cpp).
#pragma once

#include <QString>

#include "platform/ajustes.h"
#include "platform/fallo.h"

namespace zefi::sondeo {

// Whether a new file could be made in `carpeta` (a Windows-form folder, with
// or without its closing "\", mapped as the host maps paths): it exists, is
// a folder, and the host's access rules let this process add files to it.
// Nothing is created. Fails with the number that the write would give (76
// for a missing folder, 70 for one that refuses).
Estado CarpetaAdmiteArchivos(const Ajustes& ajustes, const QString& carpeta);

// The program that would run the registration batch, found as the start-up
// finds it; fails with 53 naming it when it is not there.
Resultado<QString> Interprete(const Ajustes& ajustes);

// Whether the date stamp could be stored, learnt without writing. On POSIX
// the registry writer's own conditions, in its order, on the file that it
// replaces (the registry file with its links followed: the new file goes
// beside the target): it can be read, is a file and not read-only, the
// host would let a new file be made in its folder and renamed over it (see
// platform/reemplazo_posix.h: the folder's rights and flags, the file's
// immutable and append-only flags, the sticky bit), and its owner, group and
// mode can be given to the replacement. On Windows: the local machine's
// "Software\ZEFI" key, as a 32-bit program sees it, opens for setting values.
Estado SelloAlmacenable(const Ajustes& ajustes);

}  // namespace zefi::sondeo
