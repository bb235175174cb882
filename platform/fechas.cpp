#include "platform/fechas.h"

namespace zefi::fechas {

QString FechaCorta(const QDate& fecha) { return fecha.toString(QStringLiteral("dd/MM/yyyy")); }

QString HoraCorta(const QTime& hora) { return hora.toString(QStringLiteral("HH:mm:ss")); }

QString FechaArchivo(const QDate& fecha) { return fecha.toString(QStringLiteral("yyyyMMdd")); }

QString FechaConSeparador(const QDate& fecha, QChar separador) {
  // Replaced after formatting: a quote or a letter would mean something in a format.
  return FechaCorta(fecha).replace(u'/', separador);
}

QChar SeparadorDeFormato(const QString& formatoCorto) {
  for (QChar c : formatoCorto) {
    if (!c.isLetter() && !c.isSpace() && c != u'\'') return c;
  }
  return u'/';
}

}  // namespace zefi::fechas
