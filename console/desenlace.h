// How the program ended, for an administrator who started it from a shell
// or a deployment script: the exit status and one plain line on standard
// error. The window's own texts and boxes are not changed by it.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

#include "platform/entorno.h"
#include "platform/parada.h"
#include "records/log.h"

namespace zefi {

// The exit status.
enum class Desenlace {
  SinErrores = 0,        // an update run ended and nothing was logged as an error
  ConErrores = 1,        // an update run ended and this start logged an error (the run's or the start-up's)
  NoLista = 2,           // the window closed before it became ready
  SalioSinCorrer = 3,    // the user left the ready window without running
  AjusteIncorrecto = 4,  // a setting cannot be used: nothing was done (main.cpp)
  FaltaSistema = 69,     // (Windows) a system DLL that the program delay-loads, or a function of one, was
                         // missing at a call that nothing checked first: the program stopped there
                         // (EX_UNAVAILABLE; platform/diferidas_windows.h)
  Ocupada = 75,          // another run holds the installation's lock: nothing was done (EX_TEMPFAIL)
  BloqueoAjeno = 77,     // another user, not an administrator, holds the lock's name: nothing was done
                         // (EX_NOPERM)
};
// A stop from outside (a signal, a console event) ends the program with the
// stop's own status instead: 128 + the signal's number on POSIX, 130 on
// Windows (Senal::salida).

// How the start went, as far as the closing line tells it.
struct Arranque {
  // A window opened (false: an unattended start without a display).
  bool ventana = true;
  // This computer's name when the machine check found that it is not the
  // server of database two (Contexto::OtraMaquina); empty otherwise.
  QString otraMaquina;
  // The stop that came once the run's last batch had been answered: it
  // undid nothing, and the line says so. Empty when none came.
  QString paradaTardia;
};

// The status of a run that ended by itself, as the logs tell it: a run
// without errors of its own is ConErrores when this start logged an error
// anywhere (the start-up clears the run's flag, not the log).
Desenlace SegunLogs(Desenlace desenlace, const Bitacora& bitacora);

// The line, without its line end: how it ended (for 2 without a window,
// that the start-up stopped before it was ready), the exit status, the
// texts of the boxes that an unattended start did not show (`mensajes`,
// each quoted, its lines joined with " / "), each component that could
// not be created and why (`creacionesFallidas`, as
// Catalogo::CreacionesFallidas gives them), why the start-up stopped on
// another computer (which logs nothing), and the host paths of the log
// files written in this program start (bitacora.LogsEscritos()), or that
// none was written when nothing else said why, then FraseDesvios when a log
// was refused. Nothing of a connection record or a password goes into it;
// control characters are shown as "?", so that it stays one line.
QString LineaDesenlace(Desenlace desenlace, const Bitacora& bitacora, Entorno& entorno,
                       const QStringList& mensajes = {}, const QStringList& creacionesFallidas = {},
                       const Arranque& arranque = {});

// What became of each log that the host refused for its checks
// (Entorno::Desvios): its host path and the one that took its entries, one
// sentence each; empty when none was refused. The closing line ends with
// it; the window shows it in a box of its own.
QString FraseDesvios(Entorno& entorno);

// The same line with its own words (`frase`, without the status) and status.
QString LineaDesenlace(const QString& frase, int salida, const Bitacora& bitacora, Entorno& entorno,
                       const QStringList& mensajes = {}, const QStringList& creacionesFallidas = {},
                       const Arranque& arranque = {});

// The words for a start that found the installation's lock taken
// (Desenlace::Ocupada): another run, with its process number, when the
// lock file gives a live one; otherwise only that another process holds it.
QString FraseOcupada(std::optional<int64_t> proceso);

// The closing line's words for FaltaSistema.
QString FraseFaltaSistema();

// The words for a start that found the lock's name (`donde`) held by an
// object that another user made (Desenlace::BloqueoAjeno): who (`quien`,
// "" when unknown; `donde` too) and what the administrator can do.
QString FraseBloqueoAjeno(const QString& quien, const QString& donde);

// The words for a program ended by a stop from outside. `momento`: before
// the run began, while it ran (it stopped before its next batch; with
// `cancelada`, its batch in progress was cancelled; with `sinTerminar`, the
// cancelled batch had not come back when the program ended), or once its
// work was done (`hayError`: the run's outcome).
enum class MomentoParada { Antes, Corrida, Despues };
QString FraseInterrumpida(const Senal& senal, MomentoParada momento, bool cancelada = false,
                          bool sinTerminar = false, bool hayError = false);

}  // namespace zefi
