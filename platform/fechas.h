// The one definition of the date and time texts that the tool writes.
#pragma once

#include <QChar>
#include <QDate>
#include <QString>
#include <QTime>

namespace zefi::fechas {

// The default short date, "dd/MM/yyyy", as logs and messages show it.
QString FechaCorta(const QDate& fecha);
// The default time, "HH:mm:ss".
QString HoraCorta(const QTime& hora);
// The date in log file names, "yyyyMMdd".
QString FechaArchivo(const QDate& fecha);
// "dd/MM/yyyy" with every "/" replaced by `separador`.
QString FechaConSeparador(const QDate& fecha, QChar separador);
// The date separator of a short date format such as "dd.MM.yy": its first
// character that is neither a letter, a blank nor a quote; "/" when none.
QChar SeparadorDeFormato(const QString& formatoCorto);

}  // namespace zefi::fechas
