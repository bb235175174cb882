// The host's own services, for a given set of settings: Entorno::PorDefecto()
// uses the process environment's, tests point one at a drive folder of their
// own.
#pragma once

#include <memory>

#include "platform/ajustes.h"
#include "platform/entorno.h"

namespace zefi {

std::unique_ptr<Entorno> CreaEntornoAnfitrion(const Ajustes& ajustes);

// The program that runs the registration batch; fails with 53 naming it
// when it is not there. The start-up and the check-only start both find it
// this way. POSIX hosts: the first of `interprete`'s words, looked for on
// PATH unless it holds a "/". Windows: the system's cmd (ComSpec when it is
// an absolute path to an existing file, else cmd.exe in the system folder),
// whatever `interprete` says.
Resultado<QString> BuscaInterprete(const QStringList& interprete);

}  // namespace zefi
