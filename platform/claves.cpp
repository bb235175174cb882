#include "platform/claves.h"

#include "zefi/ajustes_build.h"

namespace zefi::claves {

QString Registros() { return QString::fromLatin1(build::kClaveRegistros); }
QString Fecha() { return QString::fromLatin1(build::kClaveFecha); }
QString ServidorWeb() { return QString::fromUtf8(build::kServidorWeb); }

void Borra(QString& secreto) {
  if (secreto.isEmpty()) return;
  // Volatile stores: the compiler may not drop them as dead writes.
  volatile char16_t* p = reinterpret_cast<volatile char16_t*>(secreto.data());
  for (qsizetype i = 0, n = secreto.size(); i < n; ++i) p[i] = 0;
}

}  // namespace zefi::claves
