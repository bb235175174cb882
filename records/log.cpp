#include "records/log.h"

#include "platform/fechas.h"
#include "platform/una_linea.h"

namespace zefi {

void EscribeLog(Entorno& entorno, int16_t tipo, const QString& carpeta, const QString& mensaje) {
  const QString base =
      tipo == kLogExito ? QStringLiteral("LogFileBDAct2_9_6_1") : QStringLiteral("errLogFileBDAct2_9_6_1");
  // An empty folder leaves a relative name: the file lands in the current folder.
  const QString archivo =
      carpeta + base + u'-' + fechas::FechaArchivo(entorno.Ahora().date()) + QStringLiteral(".txt");

  // The entry's date and time are read apart from the file name's date, so an
  // entry written at midnight may carry the next day in the previous day's file.
  const QDateTime ahora = entorno.Ahora();
  // One entry is one line, ended by exactly one CR LF: no empty line between
  // entries. Every line break of the message reads " ¶ " (a character of
  // Windows-1252), so that an entry is one line that starts with its date;
  // a control that could drive a terminal is shown, not written.
  QString entrada = fechas::FechaCorta(ahora.date()) + u'|' + fechas::HoraCorta(ahora.time()) + u'|';
  entrada.reserve(entrada.size() + mensaje.size() + 18);
  AgregaEnUnaLinea(entrada, mensaje, u" \u00b6 ");
  entrada += QLatin1String("\r\n");

  if (tipo != kLogExito) entorno.AnotaErrorRegistrado();
  // Best effort: a missing folder or a locked file loses the entry and nobody is told.
  if (entorno.AgregaArchivo(archivo, entrada)) entorno.AnotaLogEscrito(archivo);
}

}  // namespace zefi
