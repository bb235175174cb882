#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/entorno_anfitrion.h"
#include "platform/errores.h"
#include "platform/reemplazo_posix.h"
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
  // The registry writer's own steps (settings/registro_reg_posix.cpp), in
  // its order, each asked instead of done.
  const QString& archivo = ajustes.archivoRegistro;
  // Beside the link's target, where the writer writes.
  Resultado<QByteArray> real = reemplazo::RutaReal(archivo, QFile::encodeName(archivo));
  if (!real) return real.fallo();
  const QByteArray& ruta = real.valor();
  struct stat st;
  if (::stat(ruta.constData(), &st) != 0) {
    if (errno != ENOENT) return rutas::FalloPosix(errno, archivo, ruta);
    // A link to nothing: the writer would not replace the link.
    struct stat enlace;
    if (::lstat(ruta.constData(), &enlace) == 0) return rutas::FalloPosix(ENOENT, archivo, ruta);
    return reemplazo::PreveReemplazo(archivo, ruta);
  }
  // It opens the file for reading.
  if (::faccessat(AT_FDCWD, ruta.constData(), R_OK, AT_EACCESS) != 0) return rutas::FalloPosix(errno, archivo, ruta);
  if (!S_ISREG(st.st_mode)) return rutas::FalloPosix(EISDIR, archivo, ruta);
  if (reemplazo::SoloLectura(st.st_mode)) return errores::Crea(errores::kPermisoDenegado, archivo);
  if (Estado e = reemplazo::PreveReemplazo(archivo, ruta); !e) return e;
  if (!reemplazo::PuedeConservar(st)) return reemplazo::NoSeConserva(archivo, st);
  return {};
}

}  // namespace zefi::sondeo
