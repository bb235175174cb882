// The values that the looping registry writer stores, one per round: each
// one differs from the others in its head, its filler and its length, so a
// file mixing two rounds cannot pass for either.
#pragma once

#include <QString>

namespace zefi::pruebas {

const QString kSeccionBucle = QStringLiteral("ZEFI");
const QString kNombreBucle = QStringLiteral("Grande");

inline QString ValorGrande(int ronda) {
  const int largo = 150000 + static_cast<int>((static_cast<long long>(ronda) * 7919) % 100000);
  return QString::number(ronda) + u':' + QString(largo, QChar(u'a' + ronda % 26)) + u'|' +
         QString::number(ronda);
}

// The round of a value ValorGrande gave, or -1.
inline int RondaDe(const QString& valor) {
  bool ok = false;
  const int ronda = valor.section(u':', 0, 0).toInt(&ok);
  return ok && ronda >= 0 && valor == ValorGrande(ronda) ? ronda : -1;
}

}  // namespace zefi::pruebas
