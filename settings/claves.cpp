#include "settings/claves.h"

#include <sodium.h>

#include "zefi/ajustes_build.h"

namespace zefi::claves {

QString Registros() { return QString::fromLatin1(build::kClaveRegistros); }
QString Fecha() { return QString::fromLatin1(build::kClaveFecha); }
QString ServidorWeb() { return QString::fromUtf8(build::kServidorWeb); }

void Borra(QString& secreto) {
  if (!secreto.isEmpty()) sodium_memzero(secreto.data(), static_cast<size_t>(secreto.size()) * sizeof(QChar));
}

}  // namespace zefi::claves
