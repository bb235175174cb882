// One update run per installation at a time. A program start that would
// start up and run takes the installation's lock before anything else and
// holds it until the window has unloaded; a second start finds it taken and
// does nothing. The host keeps the lock, so a program that dies, however it
// dies, lets go of it. One file per host implements it (bloqueo_posix.cpp,
// bloqueo_windows.cpp).
//
// POSIX, an installation is a registry file (ZEFI_REGISTRO), named by its
// real path, links resolved, so that every way to it finds the same lock:
// - a registry file with more than one name (hard links) is refused: the
//   date stamp replaces the file under the one name it was given, which
//   would split the names into two files, each with its own lock;
// - the lock file is "<name>.bloqueo" beside the real registry file (for
//   /etc/zefi/zefi.reg, /etc/zefi/zefi.reg.bloqueo). It is opened for
//   writing, without following a link and without blocking, made with mode
//   0600 when it is missing, never deleted, and must be a normal file; a
//   run holds flock LOCK_EX on it and writes its process number into it
//   (only into a file with one name). flock needs an open descriptor, so
//   only who can open the file can hold it; and a descriptor outlives a
//   change of mode. So a lock file that is not private (another user's, or
//   one with read permission that comes without write permission, as the
//   0644 of files made by earlier versions) is replaced by a new one (made
//   0600 beside it and renamed over it, then given the old one's group
//   write permission when it was this user's) before it is locked: whoever
//   holds the old one holds nothing. A lock file that cannot be opened for
//   writing (the folder takes no new file, something else than a normal
//   file is there) keeps the run from starting.
// Windows, the installation is the machine's "Software\ZEFI" key: a mutex
// named "ActualizaZEFI2_9_6_1-" and the first 16 hexadecimal digits of the
// SHA-256 of the key's name; beside it, a shared memory section
// "...-proceso" with the holder's process number. Both live in the private
// namespace "ActualizaZEFI2_9_6_1" bounded by Administrators, which only an
// elevated administrator or SYSTEM can make or open. Where the system gives
// no such namespace (Wine), they are "Global\..." names, visible from every
// session, that any user could make first: they are made with an access
// list that lets in only Administrators and SYSTEM; an existing one counts
// only when its owner is one of them or the running user, and one that
// another user made is reported (Ocupado::ajeno), its process number never
// believed.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "platform/ajustes.h"
#include "platform/fallo.h"

namespace zefi::bloqueo {

// The lock is held by another run; its process number when the host can
// tell (a run that could not write it, or took the folder's lock, leaves
// none; a number whose process is gone is not given).
struct Ocupado {
  std::optional<int64_t> proceso;
  // Windows: the lock's name is taken by an object that someone other than
  // Administrators or SYSTEM made (any user may make one first), so no run
  // can take the lock while it exists. Who made it, as the system names
  // them ("" when it cannot tell). Never set on POSIX.
  std::optional<QString> ajeno = std::nullopt;
};

// Holds the lock while it lives.
class Cerrojo {
 public:
  virtual ~Cerrojo() = default;
};

// What Toma found: the lock, held; another run holding it; or a failure
// that keeps the lock from being taken at all (the registry file's folder
// cannot be reached; the host refuses the lock), with a description that
// names the place.
using Toma = std::variant<std::unique_ptr<Cerrojo>, Ocupado, Fallo>;

// Takes the lock without waiting for a run that holds it. A holder that
// lets go within a fraction of a second (a check-only start looking, see
// EnCurso) is waited for.
Toma TomaInstalacion(const Ajustes& ajustes);

// No run holds the lock now.
struct Libre {};
// What a start would find, learnt without taking or making anything: the
// check-only start opens the lock file as a start does, with the same
// refusals, asks for a shared lock without waiting and lets go at once. A
// missing lock file is free when the folder would take it.
using Vistazo = std::variant<Libre, Ocupado, Fallo>;
Vistazo EnCurso(const Ajustes& ajustes);

// Where the lock is, said to a person: the lock file's host path on POSIX,
// the mutex's name on Windows (with its namespace's alias, or "Global\").
QString Donde(const Ajustes& ajustes);

}  // namespace zefi::bloqueo
