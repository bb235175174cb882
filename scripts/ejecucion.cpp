/*
 * Sends one text to one database through the server object, unless a stop has been asked.
 * EjecutaEnBase wraps Envia, which looks for the stop, finds the database, notes the text in the
 * Contexto and runs it; the wrapper then turns an interruption into c.Omitido. Detenida just reads
 * the stop, while Omite also records that a step was left undone.
 */
#include "scripts/ejecucion.h"

#include "platform/errores.h"
#include "settings/registros.h"

namespace zefi {

namespace {

// The text's first line that holds something, cut short, for the line of a
// stop. Only that line is looked at: a batch may be long.
QString PrimeraLinea(QStringView texto) {
  constexpr qsizetype kMaximo = 120;
  qsizetype inicio = 0;
  while (inicio < texto.size()) {
    qsizetype fin = inicio;
    while (fin < texto.size() && texto[fin] != u'\n' && texto[fin] != u'\r') ++fin;
    const QStringView linea = texto.sliced(inicio, fin - inicio).trimmed();
    if (!linea.isEmpty())
      return linea.size() > kMaximo ? linea.first(kMaximo).toString() + u'\u2026' : linea.toString();
    // Steps over one break character, so CR LF yields an extra empty slice that the test above
    // skips: "\r\nSELECT 1" gives "", "" and then "SELECT 1".
    inicio = fin + 1;
  }
  return {};
}

}  // namespace

Resultado<QString> NombreBaseDatos(Contexto& c, int16_t selector) {
  if (Estado e = LeeDatosServer(c, NombreRegistroDe(selector)); !e) return e;
  return CampoServer(c, 3);
}

bool Detenida(const Contexto& c) { return c.parada != nullptr && c.parada->Pedida().has_value(); }

bool Omite(Contexto& c) {
  if (!Detenida(c)) return false;
  c.Omitido = true;
  return true;
}

namespace {

Estado Envia(Contexto& c, const QString& base, const QString& texto, const QString& origen, int64_t linea) {
  if (Detenida(c)) return errores::Crea(errores::kInterrupcion);
  if (!c.servidor) return errores::Crea(errores::kNoSePuedeCrearObjeto, clases::kServidorSql);
  auto bases = c.servidor->Databases();
  if (!bases) return bases.estado();
  auto bd = bases.valor()->Item(base);
  if (!bd) return bd.estado();
  if (c.parada != nullptr) {
    c.UltimoLote = {c.SelectorEnCurso, base, origen, linea, PrimeraLinea(texto)};
    if (linea == 0 && !origen.isEmpty()) c.IncluidosEnviados << origen + QStringLiteral(" (") + base + u')';
  }
  // Counted before the result is known: a text that the server rejects counts, a failed lookup
  // does not.
  ++c.ResultadoDe(c.SelectorEnCurso).lotes;
  return bd.valor()->ExecuteImmediate(texto, 0);
}

}  // namespace

Estado EjecutaEnBase(Contexto& c, const QString& base, const QString& texto, const QString& origen,
                     int64_t linea) {
  Estado e = Envia(c, base, texto, origen, linea);
  if (!e && e.fallo().numero == errores::kInterrupcion) c.Omitido = true;
  return e;
}

}  // namespace zefi
