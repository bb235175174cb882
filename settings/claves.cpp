#include "settings/claves.h"

#include "zefi/ajustes_build.h"

namespace zefi::claves {

QString Registros() { return QString::fromLatin1(build::kClaveRegistros); }
QString Fecha() { return QString::fromLatin1(build::kClaveFecha); }
QString ServidorWeb() { return QString::fromUtf8(build::kServidorWeb); }

}  // namespace zefi::claves
