// The .reg reader and writer on any file: reading never crashes; a failed
// write leaves the file as it was; a successful one reads back as written
// and leaves the other values as they read before.
//
// Input: byte 0 picks the section spelling and value name, byte 1 the
// length of the value (UTF-8) that follows; the rest is the file. An input
// of fewer than two bytes runs without a file.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "exige.h"
#include "settings/fabricas.h"

namespace {

const QString kHive = QStringLiteral("&H80000002");
const std::array<QString, 3> kSecciones = {QStringLiteral("ZEFI"), QStringLiteral("zefi"),
                                           QStringLiteral("\\ZEFI\\")};
const std::array<QString, 4> kNombres = {QStringLiteral("FechaEncript"), QStringLiteral("PathEjecutables"),
                                         QString(), QStringLiteral("Ra\u00edz \"x\"\\y")};
const std::array<QString, 3> kOtros = {QStringLiteral("PathEjecutables"), QStringLiteral("DatosServerDos"),
                                       QStringLiteral("Otro")};

std::optional<QByteArray> Bytes(const QString& ruta) {
  QFile f(ruta);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  return f.readAll();
}

// "ok:<value>" or "fallo:<number>", to compare readings.
QString Lee(zefi::LectorRegistro& lector, const QString& nombre) {
  QString clave = QStringLiteral("Software\\ZEFI");
  QString n = nombre;
  const auto r = lector.GetRegValue(kHive, clave, n);
  return r.ok() ? QStringLiteral("ok:") + r.valor() : QStringLiteral("fallo:%1").arg(r.fallo().numero);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t largo) {
  static QTemporaryDir dir;
  ZEFI_EXIGE(dir.isValid(), QStringLiteral("sin carpeta temporal"));
  const QString ruta = dir.filePath(QStringLiteral("hklm.reg"));
  QFile::remove(ruta);

  uint8_t eleccion = 0;
  QString valor = QStringLiteral("2013-10-08");
  if (largo >= 2) {
    eleccion = datos[0];
    const size_t n = std::min<size_t>(datos[1], largo - 2);
    valor = QString::fromUtf8(reinterpret_cast<const char*>(datos + 2), static_cast<qsizetype>(n));
    QFile f(ruta);
    ZEFI_EXIGE(f.open(QIODevice::WriteOnly), ruta);
    f.write(reinterpret_cast<const char*>(datos + 2 + n), static_cast<qint64>(largo - 2 - n));
  }
  QString seccion = kSecciones[eleccion % kSecciones.size()];
  QString nombre = kNombres[(eleccion / kSecciones.size()) % kNombres.size()];

  auto lector = zefi::CreaLectorRegistroReg(ruta);
  std::array<QString, kOtros.size()> antes;
  for (size_t i = 0; i < kOtros.size(); ++i) antes[i] = Lee(*lector, kOtros[i]);
  Lee(*lector, nombre);

  const std::optional<QByteArray> previo = Bytes(ruta);
  const zefi::Estado escrito = zefi::CreaEscritorRegistroReg(ruta)->WriteRegistry(seccion, nombre, valor);
  if (!escrito) {
    ZEFI_EXIGE(Bytes(ruta) == previo,
               QStringLiteral("un fallo cambi\u00f3 el archivo: ") + escrito.fallo().descripcion);
    return 0;
  }
  ZEFI_EXIGE(!valor.contains(u'\r') && !valor.contains(u'\n') && !valor.contains(QChar(u'\0')), valor);
  ZEFI_EXIGE(Lee(*lector, nombre) == QStringLiteral("ok:") + valor,
             Lee(*lector, nombre) + QStringLiteral(" <> ") + valor);
  for (size_t i = 0; i < kOtros.size(); ++i) {
    if (kOtros[i].compare(nombre, Qt::CaseInsensitive) == 0) continue;
    if (!previo) antes[i] = QStringLiteral("ok:");  // a new file holds only the value written
    ZEFI_EXIGE(Lee(*lector, kOtros[i]) == antes[i],
               kOtros[i] + u' ' + antes[i] + QStringLiteral(" -> ") + Lee(*lector, kOtros[i]));
  }
  return 0;
}
