#include <QFile>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/errores.h"
#include "platform/rutas.h"
#include "settings/registro_reg_anfitrion.h"

namespace zefi::reg {
namespace {

constexpr mode_t kBitsModo = 07777;
// An access ACL grants what the mode bits alone do not.
constexpr char kAcl[] = "system.posix_acl_access";

Fallo NoSeConserva(const QString& original, const struct stat& st) {
  return errores::Crea(errores::kPermisoDenegado,
                       QStringLiteral("no se pueden conservar el due\u00f1o (%1), el grupo (%2) y el modo "
                                      "(%3) de %4")
                           .arg(st.st_uid)
                           .arg(st.st_gid)
                           .arg(st.st_mode & kBitsModo, 4, 8, QChar(u'0'))
                           .arg(original));
}

// The access ACL of `ruta`; empty when it has none or the file system keeps none.
Resultado<std::vector<char>> LeeAcl(const QByteArray& ruta, const QString& original) {
  for (;;) {
    const ssize_t n = ::getxattr(ruta.constData(), kAcl, nullptr, 0);
    if (n < 0 && (errno == ENODATA || errno == ENOTSUP)) return std::vector<char>();
    if (n < 0) return rutas::FalloPosix(errno, original, ruta);
    std::vector<char> acl(static_cast<size_t>(n));
    const ssize_t leidos = ::getxattr(ruta.constData(), kAcl, acl.data(), acl.size());
    if (leidos >= 0) {
      acl.resize(static_cast<size_t>(leidos));
      return acl;
    }
    if (errno != ERANGE) return rutas::FalloPosix(errno, original, ruta);
    // It grew in between: ask its size again.
  }
}

}  // namespace

Estado ConservaAtributos(QFileDevice& nuevo, const QString& original) {
  const QByteArray ruta = QFile::encodeName(original);
  struct stat st {};
  if (::stat(ruta.constData(), &st) != 0) {
    if (errno == ENOENT) return {};
    return rutas::FalloPosix(errno, original, ruta);
  }
  Resultado<std::vector<char>> acl = LeeAcl(ruta, original);
  if (!acl) return acl.estado();

  const int fd = nuevo.handle();
  if (fd < 0)
    return errores::Crea(errores::kErrorRegistro, QStringLiteral("no se pudo escribir ") + original);
  // The owner first: a change of owner clears the set-id bits that the mode
  // then puts back; and the ACL before the mode, whose group bits are its mask.
  if (::fchown(fd, st.st_uid, st.st_gid) != 0) return NoSeConserva(original, st);
  if (!acl.valor().empty() && ::fsetxattr(fd, kAcl, acl.valor().data(), acl.valor().size(), 0) != 0)
    return NoSeConserva(original, st);
  if (::fchmod(fd, st.st_mode & kBitsModo) != 0) return NoSeConserva(original, st);
  // The host may drop a bit silently (set-group-id for a group that the
  // user is not in).
  struct stat hecho {};
  if (::fstat(fd, &hecho) != 0 || hecho.st_uid != st.st_uid || hecho.st_gid != st.st_gid ||
      (hecho.st_mode & kBitsModo) != (st.st_mode & kBitsModo))
    return NoSeConserva(original, st);
  return {};
}

}  // namespace zefi::reg
