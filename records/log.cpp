#include "records/log.h"

#include <algorithm>
#include <utility>

#include "platform/fallo.h"
#include "platform/fechas.h"
#include "platform/una_linea.h"
#include "records/contexto.h"

namespace zefi {

namespace {

// The message goes out in pieces of this many characters at most.
constexpr qsizetype kTrozo = qsizetype{1} << 16;

}  // namespace

void EscribeLog(Entorno& entorno, Bitacora& bitacora, int16_t tipo, const QString& carpeta,
                const QString& mensaje) {
  EscribeLog(entorno, bitacora, tipo, carpeta, {QStringView(mensaje)});
}

void EscribeLog(Entorno& entorno, Bitacora& bitacora, int16_t tipo, const QString& carpeta,
                std::initializer_list<QStringView> partes) {
  const QString base =
      tipo == kLogExito ? QStringLiteral("LogFileBDAct2_9_6_1") : QStringLiteral("errLogFileBDAct2_9_6_1");
  // An empty folder leaves a relative name: the file lands in the current folder.
  const QString archivo =
      carpeta + base + u'-' + fechas::FechaArchivo(entorno.Ahora().date()) + QStringLiteral(".txt");

  // The entry's date and time are read apart from the file name's date, so an
  // entry written at midnight may carry the next day in the previous day's file.
  const QDateTime ahora = entorno.Ahora();
  QString cabeza = fechas::FechaCorta(ahora.date()) + u'|' + fechas::HoraCorta(ahora.time()) + u'|';

  // The date first, then the message on one line, piece by piece, then
  // exactly one CR LF: no empty line between entries. Every line break of the
  // message reads " ¶ " (a character of Windows-1252), so that an entry is
  // one line that starts with its date; a control that could drive a
  // terminal is shown, not written. A piece never ends
  // inside a surrogate pair, and the LF of a CR LF cut between two pieces
  // is skipped, so the pieces give what the whole message would.
  const QStringView* parte = partes.begin();
  qsizetype pos = 0;
  bool trasCr = false;
  bool cerrada = false;
  const auto siguiente = [&](QString& trozo) {
    trozo.resize(0);
    if (!cabeza.isEmpty()) {
      trozo = std::exchange(cabeza, {});
      return true;
    }
    for (; parte != partes.end(); ++parte, pos = 0) {
      const QStringView p = *parte;
      if (pos >= p.size()) continue;  // an empty part changes nothing
      if (std::exchange(trasCr, false) && p[pos] == u'\n') ++pos;  // a CR LF cut here
      if (pos >= p.size()) continue;
      qsizetype n = std::min(kTrozo, p.size() - pos);
      if (pos + n < p.size() && p[pos + n - 1].isHighSurrogate()) ++n;
      const QStringView pieza = p.sliced(pos, n);
      AgregaEnUnaLinea(trozo, pieza, u" \u00b6 ");
      trasCr = pieza.back() == u'\r';
      pos += n;
      return true;
    }
    if (cerrada) return false;
    trozo = QStringLiteral("\r\n");
    cerrada = true;
    return true;
  };

  if (tipo != kLogExito) bitacora.AnotaErrorRegistrado();
  // Best effort: a missing folder or a locked file loses the entry and nobody
  // is told. A file that the host refused for its checks sends it elsewhere.
  if (Resultado<QString> escrito = entorno.AgregaArchivoPorTrozos(archivo, siguiente))
    bitacora.AnotaLogEscrito(escrito.valor());
}

void RegistraFallo(Contexto& c, const QString& contexto, const Fallo& fallo) {
  EscribeLog(c.entorno, c.bitacora, kLogError, c.CarpetaLog, fallo.MensajeLog(contexto));
  c.HayError = true;
}

void RegistraFallo(Contexto& c, QStringView prefijo, QStringView texto, const Fallo& fallo) {
  const QString cola = fallo.MensajeLog({});
  EscribeLog(c.entorno, c.bitacora, kLogError, c.CarpetaLog, {prefijo, texto, QStringView(cola)});
  c.HayError = true;
}

}  // namespace zefi
