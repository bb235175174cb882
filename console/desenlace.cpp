/*
 * Puts into Spanish how a program start ended and joins it into one closing line, which is
 * returned and not written here. An outcome goes through Frase to the LineaDesenlace overload that
 * takes words and a status. That overload adds the box texts, the failed creations, the
 * other-machine reason, the logs and the refused logs, in this order. A caller whose words need
 * details that an outcome cannot carry, such as a process number or a signal, gets them from the
 * other phrase functions and enters at that overload. Nothing is kept between calls.
 */
#include "console/desenlace.h"

#include <QStringList>

#include <algorithm>

#include "platform/una_linea.h"

namespace zefi {

namespace {

// The words for an outcome alone, without a full stop, since the status follows them. `ventana`
// changes only the words of NoLista.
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
    case Desenlace::Ocupada:
      // The outcome carries no process number, so this gives the wording for an unknown holder.
      return FraseOcupada(std::nullopt);
    case Desenlace::FaltaSistema:
      return FraseFaltaSistema();
    case Desenlace::BloqueoAjeno:
      // With both texts empty, the holder reads "otro usuario" and the parentheses with the lock's
      // name are left out.
      return FraseBloqueoAjeno(QString(), QString());
  }
  // Reached only by a value outside the enumeration; the cases above cover each enumerator.
  return {};
}

}  // namespace

QString LineaDesenlace(Desenlace desenlace, const Bitacora& bitacora, Entorno& entorno,
                       const QStringList& mensajes, const QStringList& creacionesFallidas,
                       const Arranque& arranque) {
  QString frase = Frase(desenlace, arranque.ventana);
  // Added before the status, so that the line reads "... sin errores (... no deshizo nada) (salida
  // 0).".
  if (!arranque.paradaTardia.isEmpty())
    frase += QStringLiteral(" (") + arranque.paradaTardia +
             QStringLiteral(" lleg\u00f3 con el trabajo ya hecho y no deshizo nada)");
  // The enumerators' values are the exit statuses themselves, so the cast gives the number to
  // print: ConErrores becomes "(salida 1)".
  return LineaDesenlace(frase, static_cast<int>(desenlace), bitacora, entorno, mensajes, creacionesFallidas,
                        arranque);
}

Desenlace SegunLogs(Desenlace desenlace, const Bitacora& bitacora) {
  // Only SinErrores can change. NoLista with an error in the log stays 2, so the status still says
  // that no run took place.
  if (desenlace == Desenlace::SinErrores && bitacora.ErrorRegistrado()) return Desenlace::ConErrores;
  return desenlace;
}

QString FraseFaltaSistema() {
  return QStringLiteral("falta una parte del sistema, el programa se detuvo donde la necesitaba");
}

QString FraseOcupada(std::optional<int64_t> proceso) {
  // A run writes its number beside the lock; without one, who holds it may
  // as well be another program that writes the registry file.
  if (!proceso)
    return QStringLiteral(
        "otro proceso tiene el bloqueo de esta instalaci\u00f3n (una corrida de la actualizaci\u00f3n u otro "
        "programa que escribe el archivo de registro), no se hizo nada");
  return QStringLiteral("otra corrida de la actualizaci\u00f3n est\u00e1 en curso en esta instalaci\u00f3n (proceso %1)")
             .arg(*proceso) +
         QStringLiteral(", no se hizo nada");
}

QString FraseBloqueoAjeno(const QString& quien, const QString& donde) {
  // The blank after the parentheses belongs to the optional piece, so an empty `donde` leaves no
  // double blank.
  return QStringLiteral("el bloqueo de la instalaci\u00f3n ") +
         (donde.isEmpty() ? QString() : QStringLiteral("(") + donde + QStringLiteral(") ")) +
         QStringLiteral("lo tiene ") + (quien.isEmpty() ? QStringLiteral("otro usuario") : quien) +
         QStringLiteral(
             ", que no es administrador, y ninguna corrida puede tomarlo mientras lo tenga; cierre la "
             "sesi\u00f3n de ese usuario o termine su proceso, o reinicie el equipo, no se hizo nada");
}

// `cancelada` and `sinTerminar` count only for Corrida, and `hayError` only for Despues; the other
// moments ignore them.
QString FraseInterrumpida(const Senal& senal, MomentoParada momento, bool cancelada, bool sinTerminar,
                          bool hayError) {
  const QString por = QStringLiteral("se interrumpi\u00f3 por ") + senal.nombre;
  switch (momento) {
    case MomentoParada::Antes:
      return por + QStringLiteral(" antes de empezar la actualizaci\u00f3n, no se actualiz\u00f3 nada");
    case MomentoParada::Despues:
      return por + QStringLiteral(" con la actualizaci\u00f3n ya terminada ") +
             (hayError ? QStringLiteral("con errores, vea el log de errores") : QStringLiteral("sin errores"));
    case MomentoParada::Corrida:
      break;
  }
  QString frase = QStringLiteral("la actualizaci\u00f3n ") + por;
  // Tested before `cancelada`, because a batch that did not come back was cancelled too, and the
  // line must not tell it as a finished cancellation.
  if (sinTerminar)
    frase += QStringLiteral(" y el lote en curso no termin\u00f3 tras cancelarlo");
  else if (cancelada)
    frase += QStringLiteral(" y se cancel\u00f3 el lote en curso");
  frase += QStringLiteral(": no se envi\u00f3 ning\u00fan lote m\u00e1s ni se guard\u00f3 la fecha encriptada");
  // Ended from the stop's side, the run did not get to write its line.
  return sinTerminar ? frase : frase + QStringLiteral(", vea el log de errores");
}

QString FraseDesvios(Entorno& entorno) {
  QStringList frases;
  for (const Entorno::Desvio& d : entorno.Desvios()) {
    // The refused log by its own name beside the new one, not where a link
    // there leads.
    const QString aparte = entorno.RutaAnfitrion(d.aparte);
    // One past the last separator of either kind. Without a separator both searches give -1, so
    // `corte` is 0 and the folder part is empty. With "/srv/logs/b.log" it is 10, which keeps
    // "/srv/logs/".
    const qsizetype corte = std::max(aparte.lastIndexOf(u'/'), aparte.lastIndexOf(u'\\')) + 1;
    // The refused path is cut at its last backslash: "C:\logs\a.log" gives "a.log", shown here as
    // "/srv/logs/a.log".
    const QString rechazado = aparte.left(corte) + d.rechazado.section(u'\\', -1);
    frases << QStringLiteral("Se rechaz\u00f3 el log \"") + EnUnaLinea(rechazado) +
                  QStringLiteral(
                      "\" (un enlace, otro nombre o un due\u00f1o ajeno): sus entradas est\u00e1n en \"") +
                  EnUnaLinea(aparte) + QStringLiteral("\".");
  }
  return frases.join(u' ');
}

// `frase` goes in as given, so it must already be a single line without its full stop. The other
// texts pass through EnUnaLinea. Each piece up to the failed creations ends in a blank; the later
// ones end at their full stop, and the piece that follows brings its own blank.
QString LineaDesenlace(const QString& frase, int salida, const Bitacora& bitacora, Entorno& entorno,
                       const QStringList& mensajes, const QStringList& creacionesFallidas,
                       const Arranque& arranque) {
  QStringList logs;
  for (const QString& ruta : bitacora.LogsEscritos())
    logs << u'"' + EnUnaLinea(entorno.RutaAnfitrion(ruta)) + u'"';
  // Done after the translation to host paths, so that two log paths that lead to the same host
  // path are listed once.
  logs.removeDuplicates();

  QString linea = QStringLiteral("ActualizaZEFI2_9_6_1: ") + frase + QStringLiteral(" (salida %1). ").arg(salida);
  if (!mensajes.isEmpty()) {
    QStringList citados;
    for (const QString& m : mensajes) citados << u'"' + EnUnaLinea(m, u" / ") + u'"';
    linea += (mensajes.size() == 1 ? QStringLiteral("Mensaje: ") : QStringLiteral("Mensajes: ")) +
             citados.join(QStringLiteral(", ")) + QStringLiteral(". ");
  }
  for (const QString& fallida : creacionesFallidas)
    linea += QStringLiteral("No se pudo crear ") + EnUnaLinea(fallida) + QStringLiteral(". ");
  // The machine check logs nothing when the names differ: the reason is told here.
  if (!arranque.otraMaquina.isEmpty())
    linea += QStringLiteral("Este equipo, ") + EnUnaLinea(arranque.otraMaquina) +
             QStringLiteral(
                 ", no es el servidor de la base de datos dos (el de DatosServerDos): corra la "
                 "actualizaci\u00f3n en ese servidor.");
  // The other-machine sentence ends without a blank, so one is added before the logs. When that
  // sentence is there and no log was written, neither branch adds anything: the reason has been
  // told.
  if (!logs.isEmpty())
    linea += (arranque.otraMaquina.isEmpty() ? QString() : QStringLiteral(" ")) +
             QStringLiteral("Logs escritos: ") + logs.join(QStringLiteral(", ")) + u'.';
  else if (arranque.otraMaquina.isEmpty())
    linea += QStringLiteral("No se escribi\u00f3 ning\u00fan log.");
  // Whatever came before ends in a full stop without a blank, hence the blank here.
  if (const QString desvios = FraseDesvios(entorno); !desvios.isEmpty()) linea += u' ' + desvios;
  return linea;
}

}  // namespace zefi
