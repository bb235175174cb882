/*
 * Builds the JSON lines and the values that go into them. Renglon and Fin each make an object with
 * fixed keys, add the caller's further keys through Con and turn it into text in Linea. DeBase,
 * DeAplicada and ResultadoRevision prepare words and fields for such objects, and nothing is kept
 * between calls.
 */
#include "console/formato_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zefi::json {
namespace {

// Compact, on one line, and ASCII whatever the console's encoding.
QString Linea(const QJsonObject& objeto) {
  // Compact output has no line breaks, and those inside strings come out escaped, so the object
  // stays on one line. Other non-ASCII characters are left as they are, which the loop below deals
  // with.
  const QString texto = QString::fromUtf8(QJsonDocument(objeto).toJson(QJsonDocument::Compact));
  QString ascii;
  ascii.reserve(texto.size());
  for (const QChar c : texto) {
    if (c.unicode() < 0x80)
      ascii += c;
    else
      ascii += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
  }
  return ascii;
}

// Works on its own copy of `objeto`. A key already there wins, so `mas` cannot replace "tipo" or
// "salida".
QJsonObject Con(QJsonObject objeto, const QJsonObject& mas) {
  for (auto i = mas.begin(); i != mas.end(); ++i)
    if (!objeto.contains(i.key())) objeto.insert(i.key(), i.value());
  return objeto;
}

}  // namespace

QString Renglon(const QString& tipo, const QString& nombre, const QString& resultado, const QString& texto,
                const QJsonObject& mas) {
  return Linea(Con(QJsonObject{{QStringLiteral("tipo"), tipo},
                               {QStringLiteral("nombre"), nombre},
                               {QStringLiteral("resultado"), resultado},
                               {QStringLiteral("texto"), texto}},
                   mas));
}

QString Fin(int salida, const QStringList& logs, const QString& texto, const QJsonObject& mas) {
  return Linea(Con(QJsonObject{{QStringLiteral("tipo"), QStringLiteral("fin")},
                               {QStringLiteral("salida"), salida},
                               {QStringLiteral("logs"), QJsonArray::fromStringList(logs)},
                               {QStringLiteral("texto"), texto}},
                   mas));
}

QString HoraUtc(const QDateTime& hora) {
  // The conversion must come first, as the offset is fixed text: 14:30:00 at +02:00 gives
  // "12:30:00+00:00" after the date.
  return hora.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QStringLiteral("+00:00");
}

// The result is chosen in this order: not started, failed, interrupted, good.
PasoBase DeBase(const QString& cual, const Contexto::ResultadoBase& r, bool enCurso) {
  const auto numero = [](const auto& n) { return n ? QJsonValue(*n) : QJsonValue(QJsonValue::Null); };
  PasoBase p;
  p.campos = QJsonObject{{QStringLiteral("origen"), !r.empezada  ? QJsonValue(QJsonValue::Null)
                                                    : r.incluido ? QStringLiteral("incluido")
                                                                 : QStringLiteral("archivo")},
                         {QStringLiteral("lotes"), r.lotes},
                         {QStringLiteral("lote_fallido"), numero(r.loteFallido)},
                         {QStringLiteral("error"), numero(r.error)}};
  // The key is left out when nothing was tolerated, unlike "lote_fallido" and "error", which are
  // then null.
  if (r.tolerado) p.campos.insert(QStringLiteral("tolerado"), *r.tolerado);
  p.texto = QStringLiteral("base de datos ") + cual + QStringLiteral(": ");
  if (!r.empezada) {
    p.resultado = QStringLiteral("omitida");
    p.texto += QStringLiteral("no se le envi\u00f3 nada");
    return p;
  }
  p.texto += r.incluido ? QStringLiteral("el script incluido") : QStringLiteral("el script del archivo");
  if (r.tolerado) p.texto += QStringLiteral(" tras el error %1 del archivo").arg(*r.tolerado);
  p.texto +=
      r.lotes == 1 ? QStringLiteral(", 1 lote enviado") : QStringLiteral(", %1 lotes enviados").arg(r.lotes);
  // Comes before `enCurso`, so a failure logged before a stop is still "falla". With 3 batches,
  // failed batch 3 and error 208, the words end in ", 3 lotes enviados, falló el lote 3 con el
  // error 208".
  if (r.error) {
    p.resultado = QStringLiteral("falla");
    p.texto +=
        r.loteFallido
            ? QStringLiteral(", fall\u00f3 el lote %1 con el error %2").arg(*r.loteFallido).arg(*r.error)
            : QStringLiteral(", fall\u00f3 con el error %1").arg(*r.error);
  } else if (enCurso) {
    p.resultado = QStringLiteral("interrumpida");
    p.texto += QStringLiteral(", se interrumpi\u00f3");
  } else {
    p.resultado = QStringLiteral("bien");
  }
  return p;
}

QJsonObject DeAplicada(const EstadoAplicada& estado) {
  // An unknown state becomes null and not false, so that a reader can tell "not applied" from "not
  // known".
  const auto valor = [](const BaseAplicada& b) {
    return b.aplicada ? QJsonValue(*b.aplicada) : QJsonValue(QJsonValue::Null);
  };
  return {{QStringLiteral("aplicada"), QJsonObject{{QStringLiteral("base_dos"), valor(estado.dos)},
                                                   {QStringLiteral("base_uno"), valor(estado.uno)}}}};
}

QString ResultadoRevision(const QString& enTexto) {
  // "NO LLEGA" becomes "no_llega".
  QString r = enTexto.toLower();
  r.replace(u' ', u'_');
  return r;
}

}  // namespace zefi::json
