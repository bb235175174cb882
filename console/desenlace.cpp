#include "console/desenlace.h"

#include <QStringList>

namespace zefi {

namespace {

QString Frase(Desenlace d, bool ventana) {
  switch (d) {
    case Desenlace::SinErrores:
      return QStringLiteral("la actualizaci\u00f3n termin\u00f3 sin errores");
    case Desenlace::ConErrores:
      return QStringLiteral("la actualizaci\u00f3n termin\u00f3 con errores, vea el log de errores");
    case Desenlace::NoLista:
      if (!ventana)
        return QStringLiteral("el arranque se detuvo antes de quedar listo, no se actualiz\u00f3 nada");
      return QStringLiteral("la ventana se cerr\u00f3 antes de quedar lista, no se actualiz\u00f3 nada");
    case Desenlace::SalioSinCorrer:
      return QStringLiteral("se sali\u00f3 sin iniciar la actualizaci\u00f3n, no se actualiz\u00f3 nada");
    case Desenlace::AjusteIncorrecto:
      return QStringLiteral("un ajuste no es v\u00e1lido, no se hizo nada");
  }
  return {};
}

// A host path may hold any byte but "/" and NUL; the line must stay one line.
QString UnaLinea(QString texto) {
  for (QChar& c : texto)
    if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
      c = u'?';
  return texto;
}

}  // namespace

QString LineaDesenlace(Desenlace desenlace, Entorno& entorno, const QStringList& mensajes,
                       const QStringList& creacionesFallidas, const Arranque& arranque) {
  QStringList logs;
  for (const QString& ruta : entorno.LogsEscritos())
    logs << u'"' + UnaLinea(entorno.RutaAnfitrion(ruta)) + u'"';
  logs.removeDuplicates();

  QString linea = QStringLiteral("ActualizaZEFI2_9_6_1: ") + Frase(desenlace, arranque.ventana) +
                  QStringLiteral(" (salida %1). ").arg(static_cast<int>(desenlace));
  if (!mensajes.isEmpty()) {
    QStringList citados;
    for (QString m : mensajes) citados << u'"' + UnaLinea(m.replace(QLatin1String("\r\n"), QLatin1String(" / "))) + u'"';
    linea += (mensajes.size() == 1 ? QStringLiteral("Mensaje: ") : QStringLiteral("Mensajes: ")) +
             citados.join(QStringLiteral(", ")) + QStringLiteral(". ");
  }
  for (const QString& fallida : creacionesFallidas)
    linea += QStringLiteral("No se pudo crear ") + UnaLinea(fallida) + QStringLiteral(". ");
  // The machine check logs nothing when the names differ: the reason is told here.
  if (!arranque.otraMaquina.isEmpty())
    linea += QStringLiteral("Este equipo, ") + UnaLinea(arranque.otraMaquina) +
             QStringLiteral(
                 ", no es el servidor de la base de datos dos (el de DatosServerDos): corra la "
                 "actualizaci\u00f3n en ese servidor.");
  if (!logs.isEmpty())
    linea += (arranque.otraMaquina.isEmpty() ? QString() : QStringLiteral(" ")) +
             QStringLiteral("Logs escritos: ") + logs.join(QStringLiteral(", ")) + u'.';
  else if (arranque.otraMaquina.isEmpty())
    linea += QStringLiteral("No se escribi\u00f3 ning\u00fan log.");
  return linea;
}

}  // namespace zefi
