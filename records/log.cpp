#include "records/log.h"

#include <algorithm>

#include "platform/fallo.h"
#include "platform/fechas.h"
#include "records/contexto.h"

namespace zefi {

namespace {

// A line break inside a message: CR LF, CR, LF, and the others that a reader
// may break a line at (VT, FF, NEL, the line and paragraph separators).
bool EsSalto(QChar c) {
  return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) ||
         c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// Every line break of `mensaje` as " ¶ " (a character of Windows-1252), so
// that an entry is one line that starts with its date.
QString EnUnaLinea(const QString& mensaje) {
  if (std::none_of(mensaje.begin(), mensaje.end(), EsSalto)) return mensaje;
  QString linea;
  linea.reserve(mensaje.size() + 16);
  for (qsizetype i = 0; i < mensaje.size(); ++i) {
    if (!EsSalto(mensaje[i])) {
      linea += mensaje[i];
      continue;
    }
    if (mensaje[i] == u'\r' && i + 1 < mensaje.size() && mensaje[i + 1] == u'\n') ++i;
    linea += QStringLiteral(" \u00b6 ");
  }
  return linea;
}

}  // namespace

void EscribeLog(Entorno& entorno, Bitacora& bitacora, int16_t tipo, const QString& carpeta,
                const QString& mensaje) {
  const QString base =
      tipo == kLogExito ? QStringLiteral("LogFileBDAct2_9_6_1") : QStringLiteral("errLogFileBDAct2_9_6_1");
  // An empty folder leaves a relative name: the file lands in the current folder.
  const QString archivo =
      carpeta + base + u'-' + fechas::FechaArchivo(entorno.Ahora().date()) + QStringLiteral(".txt");

  // The entry's date and time are read apart from the file name's date, so an
  // entry written at midnight may carry the next day in the previous day's file.
  const QDateTime ahora = entorno.Ahora();
  // One entry is one line, ended by exactly one CR LF: no empty line between entries.
  const QString entrada = fechas::FechaCorta(ahora.date()) + u'|' + fechas::HoraCorta(ahora.time()) + u'|' +
                          EnUnaLinea(mensaje) + QStringLiteral("\r\n");

  if (tipo != kLogExito) bitacora.AnotaErrorRegistrado();
  // Best effort: a missing folder or a locked file loses the entry and nobody is told.
  if (entorno.AgregaArchivo(archivo, entrada)) bitacora.AnotaLogEscrito(archivo);
}

void RegistraFallo(Contexto& c, const QString& contexto, const Fallo& fallo) {
  EscribeLog(c.entorno, c.bitacora, kLogError, c.CarpetaLog, fallo.MensajeLog(contexto));
  c.HayError = true;
}

}  // namespace zefi
