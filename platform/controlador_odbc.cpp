/*
 * Walks the template one attribute at a time, keyword up to "=" and value up to ";" or the closing
 * brace, until the first DRIVER.
 */
#include "platform/controlador_odbc.h"

namespace zefi::controlador_odbc {

QString Nombre(const QString& plantilla) {
  qsizetype i = 0;
  while (i < plantilla.size()) {
    const qsizetype igual = plantilla.indexOf(u'=', i);
    if (igual < 0) break;
    const QString clave = plantilla.mid(i, igual - i).trimmed();
    qsizetype inicio = igual + 1;
    while (inicio < plantilla.size() && plantilla[inicio].isSpace()) ++inicio;
    qsizetype fin;
    QString valor;
    if (inicio < plantilla.size() && plantilla[inicio] == u'{') {
      const qsizetype cierre = plantilla.indexOf(u'}', inicio + 1);
      fin = cierre < 0 ? plantilla.size() : cierre + 1;
      // For "{A;B}" at 0, cierre is 4 and fin 5, so 5 - 0 - 2 = 3 characters stay, "A;B".
      // Unclosed, only the opening brace is dropped.
      valor = plantilla.mid(inicio + 1, fin - inicio - (cierre < 0 ? 1 : 2));
    } else {
      fin = plantilla.indexOf(u';', inicio);
      if (fin < 0) fin = plantilla.size();
      valor = plantilla.mid(inicio, fin - inicio);
    }
    if (clave.compare(QLatin1String("DRIVER"), Qt::CaseInsensitive) == 0) return valor.trimmed();
    const qsizetype pyc = plantilla.indexOf(u';', fin);
    if (pyc < 0) break;
    i = pyc + 1;
  }
  return {};
}

}  // namespace zefi::controlador_odbc
