// A stop asked for from outside the program while it works: a signal on
// POSIX (SIGINT, SIGTERM, SIGHUP), a console control event on Windows. The
// host tells of them (platform/senales.h); the program decides what each
// one does (console/interrupcion.h); the update run tells it where the run
// begins and ends, and asks, through this interface, whether it must stop
// before its next batch.
#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace zefi {

// One stop as the host tells of it.
struct Senal {
  int numero = 0;  // POSIX: the signal's number; Windows: the console event's code
  QString nombre;  // "SIGTERM", "CTRL_C_EVENT"
  int salida = 0;  // the exit status it gives: 128 + the number on POSIX, 130 on Windows
  // The host ends the program soon after this one whatever it does
  // (Windows: the console closed, the session ends): the batch in progress
  // is cancelled at once, as at a second stop.
  bool urgente = false;
};

class Parada {
 public:
  virtual ~Parada() = default;

  // The first stop that arrived while the update run worked, if any. From
  // then on no new batch is sent and no fallback starts; the batch in
  // progress may finish. Safe to ask from any thread; never blocks.
  virtual std::optional<Senal> Pedida() const = 0;
  // True once a second stop (or an urgent one) has cancelled the batch in
  // progress.
  virtual bool Cancelada() const = 0;

  // The update run begins. Until Termina, a first stop calls `detiene` (the
  // server object sends no new batch) and a second one `cancela` (the batch
  // in progress is cancelled); both are called from the stop's thread, so
  // they must be safe to call from another thread than the run's.
  virtual void Empieza(std::function<void()> detiene, std::function<void()> cancela) = 0;
  // The run's last batch has been answered and nothing was left unsent for
  // a stop: from here on a stop undoes nothing. The hooks of Empieza are
  // dropped; a stop that comes while the stamp and the lines are written is
  // only noted (Pedida), and the run then shows no box.
  virtual void Asienta() = 0;
  // The run's work is over: the hooks of Empieza are dropped (call it before
  // the server object is released). With no stop asked, or once Asienta
  // was called, a stop from now on ends the program at once, after the
  // lines that the outcome box's dismissal would write (PonPendiente).
  virtual void Termina(bool hayError) = 0;
  // What the outcome box's dismissal writes, handed over before the box is
  // shown, and written once: by EscribePendiente once the box is closed,
  // or by a stop that ends the program while the box waits.
  virtual void PonPendiente(std::function<void()> escribe) = 0;
  virtual void EscribePendiente() = 0;
};

}  // namespace zefi
