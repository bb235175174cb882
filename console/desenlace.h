// How the program ended, for an administrator who started it from a shell
// or a deployment script: the exit status and one plain line on standard
// error. The window's own texts and boxes are not changed by it.
#pragma once

#include <QString>
#include <QStringList>

#include "platform/entorno.h"

namespace zefi {

// The exit status.
enum class Desenlace {
  SinErrores = 0,      // an update run ended with HayError false
  ConErrores = 1,      // an update run ended with HayError true
  NoLista = 2,         // the window closed before it became ready
  SalioSinCorrer = 3,  // the user left the ready window without running
  AjusteIncorrecto = 4,  // a setting cannot be used: nothing was done (main.cpp)
};

// How the start went, as far as the closing line tells it.
struct Arranque {
  // A window opened (false: an unattended start without a display).
  bool ventana = true;
  // This computer's name when the machine check found that it is not the
  // server of database two (Contexto::OtraMaquina); empty otherwise.
  QString otraMaquina;
};

// The line, without its line end: how it ended (for 2 without a window,
// that the start-up stopped before it was ready), the exit status, the
// texts of the boxes that an unattended start did not show (`mensajes`,
// each quoted, its lines joined with " / "), each component that could
// not be created and why (`creacionesFallidas`, as
// Catalogo::CreacionesFallidas gives them), why the start-up stopped on
// another computer (which logs nothing), and the host paths of the log
// files written in this program start (entorno.LogsEscritos()), or that
// none was written when nothing else said why. Nothing of a connection
// record or a password goes into it; control characters are shown as "?",
// so that it stays one line.
QString LineaDesenlace(Desenlace desenlace, Entorno& entorno, const QStringList& mensajes = {},
                       const QStringList& creacionesFallidas = {}, const Arranque& arranque = {});

}  // namespace zefi
