/*
 * Turns results into single-line JSON objects for another program to read. Both kinds of object
 * pass through one serialiser, which escapes everything outside ASCII; no line end is added, so
 * the caller writes it.
 */
#include "console/formato_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zefi::json {
namespace {

// Compact, on one line, and ASCII whatever the console's encoding.
QString Linea(const QJsonObject& objeto) {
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

}  // namespace

QString Renglon(const QString& tipo, const QString& nombre, const QString& resultado, const QString& texto) {
  return Linea(QJsonObject{{QStringLiteral("tipo"), tipo},
                           {QStringLiteral("nombre"), nombre},
                           {QStringLiteral("resultado"), resultado},
                           {QStringLiteral("texto"), texto}});
}

QString Fin(int salida, const QStringList& logs, const QString& texto) {
  return Linea(QJsonObject{{QStringLiteral("tipo"), QStringLiteral("fin")},
                           {QStringLiteral("salida"), salida},
                           {QStringLiteral("logs"), QJsonArray::fromStringList(logs)},
                           {QStringLiteral("texto"), texto}});
}

// Lower case with underscores for spaces, so "NO LLEGA" gives "no_llega".
QString ResultadoRevision(const QString& enTexto) {
  QString r = enTexto.toLower();
  r.replace(u' ', u'_');
  return r;
}

}  // namespace zefi::json
