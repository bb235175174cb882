#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/entorno_anfitrion.h"
#include "platform/errores.h"
#include "platform/rutas.h"
#include "platform/sondeo.h"

namespace zefi::sondeo {
namespace {

// access() asks with the real user; the writes would be made as the effective one.
Estado PuedeAgregar(const QByteArray& carpeta, const QString& nombre) {
  struct stat st;
  if (::stat(carpeta.constData(), &st) != 0) return rutas::FalloPosix(errno, nombre, carpeta + "/.");
  if (!S_ISDIR(st.st_mode)) return errores::Crea(errores::kRutaNoEncontrada, nombre);
  if (::faccessat(AT_FDCWD, carpeta.constData(), W_OK | X_OK, AT_EACCESS) != 0)
    return rutas::FalloPosix(errno, nombre, carpeta + "/.");
  return {};
}

bool EnMisGrupos(gid_t gid) {
  if (gid == ::getegid()) return true;
  const int n = ::getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> grupos(static_cast<size_t>(n));
  const int leidos = ::getgroups(n, grupos.data());
  for (int i = 0; i < leidos; ++i)
    if (grupos[static_cast<size_t>(i)] == gid) return true;
  return false;
}

}  // namespace

Estado CarpetaAdmiteArchivos(const Ajustes& ajustes, const QString& carpeta) {
  QString ruta = carpeta;
  while (ruta.size() > 3 && ruta.endsWith(u'\\')) ruta.chop(1);
  auto anfitrion = rutas::AAnfitrion(ruta, ajustes.carpetaUnidades);
  if (!anfitrion) return anfitrion.fallo();
  return PuedeAgregar(anfitrion.valor(), carpeta);
}

Resultado<QString> Interprete(const Ajustes& ajustes) {
  return BuscaInterprete(ajustes.interprete.isEmpty() ? anfitrion::InterpretePorDefecto() : ajustes.interprete);
}

Estado SelloAlmacenable(const Ajustes& ajustes) {
  const QString& archivo = ajustes.archivoRegistro;
  const QByteArray ruta = QFile::encodeName(archivo);
  struct stat st;
  const bool existe = ::stat(ruta.constData(), &st) == 0;
  if (existe && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    return errores::Crea(errores::kPermisoDenegado, archivo);
  // The new file is made beside the old one and renamed over it.
  const QString carpeta = QFileInfo(archivo).absolutePath();
  if (Estado e = PuedeAgregar(QFile::encodeName(carpeta), carpeta); !e) return e;
  if (!existe || ::geteuid() == 0) return {};
  // Only root gives a file to another user or to a group it is not in.
  if (st.st_uid != ::geteuid() || !EnMisGrupos(st.st_gid))
    return errores::Crea(errores::kPermisoDenegado,
                         QStringLiteral("no se pueden conservar el due\u00f1o (%1), el grupo (%2) y el modo "
                                        "(%3) de %4")
                             .arg(st.st_uid)
                             .arg(st.st_gid)
                             .arg(st.st_mode & 07777, 4, 8, QChar(u'0'))
                             .arg(archivo));
  return {};
}

}  // namespace zefi::sondeo
