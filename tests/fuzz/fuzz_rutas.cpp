// Path mapping on any path: Parte gives clean components (no empty, ".",
// separator or forbidden character; ".." only leading a relative path), and
// the host path of a drive path stays under that drive's folder.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

#include "exige.h"
#include "platform/errores.h"
#include "platform/rutas.h"

namespace {

using zefi::rutas::RutaPartida;

// Drives C: (entry "c:") and D: (entry "D:"), with a little tree on C:.
struct Unidades {
  // The two entries differ in case, so a lookup by upper-case letter has to find "c:" as well as
  // "D:". The fuzz target holds this object in a static, so the tree is built once per process.
  Unidades() {
    ZEFI_EXIGE(dir.isValid(), QStringLiteral("sin carpeta temporal"));
    QDir d(dir.path());
    ZEFI_EXIGE(d.mkpath(QStringLiteral("c:/Sub/Interior")) && d.mkpath(QStringLiteral("D:")), dir.path());
    QFile f(d.filePath(QStringLiteral("c:/Sub/Archivo.txt")));
    ZEFI_EXIGE(f.open(QIODevice::WriteOnly), f.fileName());
  }
  QTemporaryDir dir;
};

// Control characters below U+0020, both separators and the colon count, so an embedded NUL or a
// "a:b" inside one component is a failure.
bool Prohibido(QChar c) { return c.unicode() < 0x20 || QStringLiteral("<>:\"|?*\\/").contains(c); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t largo) {
  static const Unidades unidades;
  // The explicit length keeps NUL bytes that lie inside the input; malformed UTF-8 becomes U+FFFD
  // and does not end the string.
  const QString ruta = QString::fromUtf8(reinterpret_cast<const char*>(datos), static_cast<qsizetype>(largo));
  const RutaPartida p = zefi::rutas::Parte(ruta);

  bool subiendo = true;  // leading ".." of a relative path
  for (const QString& parte : p.partes) {
    ZEFI_EXIGE(!parte.isEmpty() && parte != u'.', ruta);
    for (QChar c : parte) ZEFI_EXIGE(!Prohibido(c), ruta);
    if (parte == QStringLiteral("..")) {
      ZEFI_EXIGE(p.tipo == RutaPartida::Tipo::kRelativa && subiendo, ruta);
    } else {
      // From the first ordinary component on, a ".." is a failure: "..\..\a" may keep both, but
      // "a\.." must come back folded.
      subiendo = false;
    }
  }
  if (p.tipo == RutaPartida::Tipo::kUnidad) ZEFI_EXIGE(p.unidad >= u'A' && p.unidad <= u'Z', ruta);
  if (p.tipo == RutaPartida::Tipo::kIncorrecta || p.tipo == RutaPartida::Tipo::kRed)
    ZEFI_EXIGE(p.partes.isEmpty(), ruta);

  const QString carpeta = unidades.dir.path();
  const auto anfitrion = zefi::rutas::AAnfitrion(ruta, carpeta);
  switch (p.tipo) {
    case RutaPartida::Tipo::kIncorrecta:
    case RutaPartida::Tipo::kRed:
      ZEFI_EXIGE(!anfitrion.ok() && anfitrion.fallo().numero == zefi::errores::kNombreArchivoIncorrecto,
                 ruta);
      return 0;
    case RutaPartida::Tipo::kRelativa:
      ZEFI_EXIGE(anfitrion.ok(), ruta);
      // This is a prefix test on text, so with /w as current folder a path such as /w/../a passes
      // too.
      ZEFI_EXIGE(anfitrion.valor().startsWith(QFile::encodeName(QDir::currentPath())), ruta);
      return 0;
    case RutaPartida::Tipo::kUnidad:
      break;
  }
  if (p.unidad != u'C' && p.unidad != u'D') {
    ZEFI_EXIGE(!anfitrion.ok() && anfitrion.fallo().numero == zefi::errores::kDispositivoNoDisponible, ruta);
    return 0;
  }
  ZEFI_EXIGE(anfitrion.ok(), ruta);
  // p.unidad is upper case while the folder entry keeps its own spelling, so drive C must map to
  // "/c:" and not to "/C:".
  const QByteArray raiz = QFile::encodeName(carpeta) + (p.unidad == u'C' ? "/c:" : "/D:");
  const QByteArray& h = anfitrion.valor();
  // The slash after the root matters: with a bare prefix test a sibling such as "/c:x" would pass
  // as part of "/c:".
  ZEFI_EXIGE(h == raiz || h.startsWith(raiz + '/'), QString::fromUtf8(h));
  const QList<QByteArray> componentes = h.mid(raiz.size() + 1).split('/');
  // For a bare root, mid() leaves an empty text that split() turns into one empty component, so
  // this case must end before the counts are compared.
  if (p.partes.isEmpty()) {
    ZEFI_EXIGE(h == raiz, QString::fromUtf8(h));
    return 0;
  }
  ZEFI_EXIGE(componentes.size() == p.partes.size(), QString::fromUtf8(h));
  for (const QByteArray& comp : componentes)
    ZEFI_EXIGE(!comp.isEmpty() && comp != "." && comp != "..", QString::fromUtf8(h));
  return 0;
}
