/*
 * Takes a Windows-form path to a host path in two stages: Parte splits the text without touching
 * the disk, then AAnfitrion picks a base folder and walks the components down from it, matching
 * each against the real entries. A component that is missing does not stop the walk, so the result
 * may name something that is yet to be created. FalloPosix serves the calls made on such host
 * paths, turning their errno into the tool's own numbers.
 */
#include "platform/rutas.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "platform/errores.h"

namespace zefi::rutas {
namespace {

bool EsSeparador(QChar c) { return c == u'\\' || c == u'/'; }

bool CaracterNoPermitido(QChar c) {
  return c.unicode() < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' || c == u'?' ||
         c == u'*';
}

bool EsCarpeta(const QByteArray& ruta) {
  struct stat st;
  // stat follows links, so a drive entry that links to a folder counts and a dangling one does
  // not.
  return ::stat(ruta.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QByteArray Une(const QByteArray& carpeta, const QByteArray& nombre) {
  return carpeta.endsWith('/') ? carpeta + nombre : carpeta + '/' + nombre;
}

// The entry of `carpeta` that `nombre` names: itself when it exists, else the
// one that differs only in letter case (the first in byte order when several
// do), else nothing.
std::optional<QByteArray> BuscaEntrada(const QByteArray& carpeta, const QString& nombre) {
  const QByteArray exacto = QFile::encodeName(nombre);
  struct stat st;
  // lstat lets a dangling link count as an exact match. A ".." kept by Parte also matches here, so
  // the host resolves it.
  if (::lstat(Une(carpeta, exacto).constData(), &st) == 0) return exacto;
  DIR* dir = ::opendir(carpeta.constData());
  if (dir == nullptr) return std::nullopt;
  std::optional<QByteArray> elegido;
  while (const dirent* e = ::readdir(dir)) {
    const QByteArray entrada(e->d_name);
    if (entrada == "." || entrada == "..") continue;
    if (QFile::decodeName(entrada).compare(nombre, Qt::CaseInsensitive) != 0) continue;
    // readdir promises no order, so the smallest name is kept: for "datos", "DATOS" wins over
    // "Datos" whichever is read first.
    if (!elegido || entrada < *elegido) elegido = entrada;
  }
  ::closedir(dir);
  return elegido;
}

}  // namespace

RutaPartida Parte(const QString& ruta) {
  RutaPartida r;
  if (ruta.isEmpty()) return r;
  // Must precede the single-separator test below, which would otherwise place "\\server\share" on
  // drive C:.
  if (ruta.size() >= 2 && EsSeparador(ruta[0]) && EsSeparador(ruta[1])) {
    r.tipo = RutaPartida::Tipo::kRed;
    return r;
  }
  QStringView resto(ruta);
  RutaPartida::Tipo tipo = RutaPartida::Tipo::kRelativa;
  // The ASCII limit matters later: AAnfitrion narrows this letter to one char.
  if (ruta.size() >= 2 && ruta[1] == u':' && ruta[0].unicode() < 0x80 && ruta[0].isLetter()) {
    tipo = RutaPartida::Tipo::kUnidad;
    r.unidad = ruta[0].toUpper();
    resto = resto.mid(2);  // "C:x" is taken from the root as well
  } else if (EsSeparador(ruta[0])) {
    tipo = RutaPartida::Tipo::kUnidad;
    r.unidad = u'C';
  }
  // Runs after the drive prefix is cut off, so only a further colon fails, as in "C:a:b".
  for (QChar c : resto) {
    if (CaracterNoPermitido(c)) return RutaPartida{};
  }
  qsizetype inicio = 0;
  // The index reaches size() so that the end of the text closes the last component as a separator
  // would.
  for (qsizetype i = 0; i <= resto.size(); ++i) {
    if (i < resto.size() && !EsSeparador(resto[i])) continue;
    const QStringView parte = resto.mid(inicio, i - inicio);
    inicio = i + 1;
    if (parte.isEmpty() || parte == u".") continue;
    if (parte == u"..") {
      // A kept ".." is not cancelled by the next one: relative "a\..\..\b" gives "..", "b", while
      // "C:\..\b" gives just "b".
      if (!r.partes.isEmpty() && r.partes.last() != u"..") {
        r.partes.removeLast();
      } else if (tipo == RutaPartida::Tipo::kRelativa) {
        r.partes << parte.toString();
      }  // a drive's root has no parent
      continue;
    }
    r.partes << parte.toString();
  }
  r.tipo = tipo;
  return r;
}

Resultado<QByteArray> AAnfitrion(const QString& ruta, const QString& carpetaUnidades) {
  const RutaPartida p = Parte(ruta);
  QByteArray base;
  switch (p.tipo) {
    case RutaPartida::Tipo::kIncorrecta:
    case RutaPartida::Tipo::kRed:
      return errores::Crea(errores::kNombreArchivoIncorrecto, ruta);
    case RutaPartida::Tipo::kRelativa:
      base = QFile::encodeName(QDir::currentPath());
      break;
    case RutaPartida::Tipo::kUnidad: {
      const QByteArray carpeta = QFile::encodeName(carpetaUnidades);
      const QByteArray letra(1, static_cast<char>(p.unidad.unicode()));
      // The lower-case entry wins when both "c:" and "C:" are folders.
      for (const QByteArray& entrada : {letra.toLower() + ':', letra + ':'}) {
        if (EsCarpeta(Une(carpeta, entrada))) {
          base = Une(carpeta, entrada);
          break;
        }
      }
      if (base.isEmpty()) return errores::Crea(errores::kDispositivoNoDisponible, ruta);
      break;
    }
  }
  bool buscando = true;  // false once a component is missing: nothing below it exists
  for (const QString& parte : p.partes) {
    std::optional<QByteArray> entrada;
    if (buscando) entrada = BuscaEntrada(base, parte);
    if (!entrada) {
      buscando = false;
      entrada = QFile::encodeName(parte);
    }
    base = Une(base, *entrada);
  }
  return base;
}

Fallo FalloPosix(int codigo, const QString& ruta, const QByteArray& rutaAnfitrion) {
  int32_t numero = errores::kAccesoRuta;
  switch (codigo) {
    case ENOENT: {
      const qsizetype barra = rutaAnfitrion.lastIndexOf('/');
      // A caller asking about a folder itself passes it with "/." added: "/srv/x/." is cut to
      // "/srv/x", so a missing folder gives kRutaNoEncontrada.
      const QByteArray carpeta = barra < 0    ? QByteArray(".")
                                 : barra == 0 ? QByteArray("/")
                                              : rutaAnfitrion.left(barra);
      numero = EsCarpeta(carpeta) ? errores::kArchivoNoEncontrado : errores::kRutaNoEncontrada;
      break;
    }
    case ENOTDIR:
      numero = errores::kRutaNoEncontrada;
      break;
    case EACCES:
    case EPERM:
    case EROFS:
      numero = errores::kPermisoDenegado;
      break;
    case ENOSPC:
    case EDQUOT:
      numero = errores::kDiscoLleno;
      break;
    case EIO:
      numero = errores::kErrorES;
      break;
    case ENAMETOOLONG:
    case EILSEQ:
      numero = errores::kNombreArchivoIncorrecto;
      break;
    // Codes without a case, such as ELOOP, keep kAccesoRuta.
    default:
      break;
  }
  return errores::Crea(numero, ruta);
}

}  // namespace zefi::rutas
