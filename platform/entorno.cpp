#include "platform/entorno.h"

#include <QRandomGenerator>

namespace zefi {

namespace {

// "<name>-<16 hex digits>.<extension>" beside `ruta`, from the system's
// random source: a user who may add files to the folder cannot make it first.
QString NombreAparte(const QString& ruta) {
  const qsizetype barra = ruta.lastIndexOf(u'\\');
  const qsizetype punto = ruta.lastIndexOf(u'.');
  const qsizetype corte = punto > barra ? punto : ruta.size();
  const quint64 azar = QRandomGenerator::system()->generate64();
  return ruta.left(corte) + u'-' + QStringLiteral("%1").arg(azar, 16, 16, QChar(u'0')) + ruta.mid(corte);
}

}  // namespace

Resultado<QString> Entorno::AgregaODesvia(const QString& ruta, const EscrituraLog& escribe) {
  // The log itself first on every entry: once what was refused is gone, it
  // takes the entries again.
  bool rechazado = false;
  const Estado propio = escribe(ruta, false, rechazado);
  if (propio) return ruta;
  if (!rechazado) return propio.fallo();
  bool tambien = false;
  if (const std::optional<QString> aparte = DesvioDe(ruta))
    if (escribe(*aparte, false, tambien)) return *aparte;
  // A name taken meanwhile is tried again under another.
  for (int intento = 0; intento < 3; ++intento) {
    const QString aparte = NombreAparte(ruta);
    tambien = false;
    if (escribe(aparte, true, tambien)) {
      AnotaDesvio(ruta, aparte);
      return aparte;
    }
    if (tambien) break;
  }
  return propio.fallo();
}

}  // namespace zefi
