// The host's own services, for a given set of settings: Entorno::PorDefecto()
// uses the process environment's, tests point one at a drive folder of their
// own.
#pragma once

#include <memory>

#include "platform/ajustes.h"
#include "platform/entorno.h"

namespace zefi {

std::unique_ptr<Entorno> CreaEntornoAnfitrion(const Ajustes& ajustes);

}  // namespace zefi
