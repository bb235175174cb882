// What a stop from outside does (a signal on POSIX, a console event on
// Windows; platform/senales.h tells of them on a thread of their own), by
// what the program is doing when it comes:
// - before the update run begins (the start-up, the ready window) and after
//   its work is done (the closing box, the unload): the program ends at
//   once, as it did before it watched for them, but first writes its
//   closing line (the Final given by the program);
// - during the run: the first stop lets the batch in progress finish, then
//   no new batch is sent and no fallback starts; the run writes one
//   error-log line, skips the date stamp and the box, and the program ends
//   with the stop's status. A second stop (or an urgent one) cancels the
//   batch in progress; if the run has not ended kEsperaTrasCancelar after
//   that, or at a third stop, the program writes its closing line and ends
//   from here;
// - once the program writes its own closing line: nothing.
// It implements the run's Parada, so the runners ask it before every batch.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/parada.h"

namespace zefi {

class Interrupcion : public Parada {
 public:
  // Where the program stood when it ended at once.
  enum class Momento {
    Antes,       // the run had not begun
    Corrida,     // the run was stopping and did not end in time
    Despues,     // the run's work was done (with or without errors)
  };
  // Writes the program's closing line for a stop that ends it at once;
  // called on the stop's thread (or the run's, for a stop during the
  // stamp), just before the program ends. `hayError`: the run's outcome,
  // for Despues.
  using Final = std::function<void(const Senal& senal, Momento momento, bool hayError)>;
  // Ends the program at once with the stop's status: the host's
  // senales::TerminaPor (which does not return) unless a test gives another.
  using Fin = std::function<void(const Senal& senal)>;

  static constexpr std::chrono::seconds kEsperaTrasCancelar{10};

  // `espera`: how long the program is given to end after a cancel.
  explicit Interrupcion(Fin fin = {}, std::chrono::milliseconds espera = kEsperaTrasCancelar);

  // The program's closing line for a stop that ends it at once.
  void PonFinal(Final final);

  // A stop, from the watcher's thread (senales::Vigila hands them here).
  void Llega(const Senal& senal);

  // The program is about to write its own closing line: a stop changes
  // nothing any more.
  void Cierra();

  // Parada.
  std::optional<Senal> Pedida() const override;
  bool Cancelada() const override { return cancelada_; }
  void Empieza(std::function<void()> detiene, std::function<void()> cancela) override;
  void Termina(bool completa, bool hayError) override;

 private:
  enum class Fase { Antes, Corrida, Despues, Cerrando };

  // With `m_` held: the closing line, then the end.
  void TerminaYa(const Senal& senal, Momento momento);

  Fin fin_;
  const std::chrono::milliseconds espera_;
  mutable std::mutex m_;
  std::condition_variable cambio_;
  Fase fase_ = Fase::Antes;
  Final final_;
  std::function<void()> detiene_;
  std::function<void()> cancela_;
  bool hayError_ = false;
  int cuenta_ = 0;
  // Written once, before pedida_ is set.
  Senal primera_;
  std::atomic<bool> pedida_{false};
  std::atomic<bool> cancelada_{false};
};

}  // namespace zefi
