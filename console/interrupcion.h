// What a stop from outside does (a signal on POSIX, a console event on
// Windows; platform/senales.h tells of them on a thread of their own), by
// what the program is doing when it comes:
// - before the update run begins (the start-up, the ready window) and after
//   its work is done (the closing box, the unload): the program ends at
//   once, as it did before it watched for them, but first writes the lines
//   that the closing box's dismissal would write (PonPendiente) and its
//   closing line (the Final given by the program);
// - during the run: the first stop lets the batch in progress finish, then
//   no new batch is sent and no fallback starts; the run writes one
//   error-log line, skips the date stamp and the box, and the program ends
//   with the stop's status. A second stop (or an urgent one), or the
//   deadline (PonPlazo) passing after the first without the run having
//   ended, cancels the batch in progress; if the run has not ended
//   kEsperaTrasCancelar after that, or at a third stop, the program writes
//   its closing line and ends from here;
// - once the run's last batch has been answered (Asienta) and until the
//   run ends: the stop is only noted; the stamp and the lines are written,
//   and the program ends with the run's own status, its closing line saying
//   that the stop came with the work done;
// - once the run has ended (Termina: its stamp and outcome written, the
//   closing box up or its text kept) and until the program's own closing
//   line: the program ends at once, but with the status that the Final
//   gives (the run's, as the logs tell it), its line saying that the stop
//   came after the work;
// - once the program writes its own closing line: nothing.
// One stop often comes as several copies: timeout signals the program and
// then its whole group, a dropped terminal sends SIGHUP from the kernel and
// again from the shell, a wrapper forwards what the group gets too. Any
// stop that comes within kMismaParada of the first is that stop; only a
// later one counts as a second. An urgent one is never a copy.
// It implements the run's Parada, so the runners ask it before every batch.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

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
  // Writes the program's closing line for a stop that ends it at once and
  // gives the status it ends with; called on the stop's thread (or the
  // run's, for a stop during the stamp), just before the program ends.
  // `hayError`: the run's outcome, for Despues.
  using Final = std::function<int(const Senal& senal, Momento momento, bool hayError)>;
  // Ends the program at once with `salida`: the host's senales::TerminaPor
  // when it is the stop's own status, std::_Exit otherwise (neither
  // returns), unless a test gives another.
  using Fin = std::function<void(const Senal& senal, int salida)>;

  // Where the time of a stop comes from: the steady clock unless a test
  // gives another.
  using Reloj = std::function<std::chrono::steady_clock::time_point()>;

  static constexpr std::chrono::seconds kEsperaTrasCancelar{10};
  // After an urgent stop: Windows ends the process about 5 s after a console
  // closes or a session ends, and the lines must be written before.
  static constexpr std::chrono::seconds kEsperaUrgente{2};
  static constexpr std::chrono::milliseconds kMismaParada{1000};
  // How long the batch in progress is given after the first stop.
  static constexpr std::chrono::seconds kPlazoPorDefecto{30};

  // `espera`: how long the program is given to end after a cancel.
  explicit Interrupcion(Fin fin = {}, std::chrono::milliseconds espera = kEsperaTrasCancelar,
                        Reloj reloj = {});
  ~Interrupcion() override;
  Interrupcion(const Interrupcion&) = delete;
  Interrupcion& operator=(const Interrupcion&) = delete;

  // The deadline after the first stop during the run (ZEFI_PLAZO_PARADA);
  // kPlazoPorDefecto until it is given.
  void PonPlazo(std::chrono::milliseconds plazo);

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
  void Asienta() override;
  void Termina(bool hayError) override;
  void PonPendiente(std::function<void()> escribe) override;
  void EscribePendiente() override;

  // Whether the run's last batch had been answered (Asienta): a stop asked
  // then undid nothing.
  bool Completa() const;

 private:
  enum class Fase { Antes, Corrida, Asentando, Despues, Cerrando };

  // With `m_` held: the closing line, then the end.
  void TerminaYa(const Senal& senal, Momento momento);
  // With `m_` held: cancels the batch in progress and waits for the run to
  // close, at most the wait after a cancel; past it, ends from here.
  void CancelaYEspera(std::unique_lock<std::mutex>& l, bool urgente);
  // The deadline's thread: from the first stop during the run.
  void VigilaPlazo();

  Fin fin_;
  const std::chrono::milliseconds espera_;
  Reloj reloj_;
  mutable std::mutex m_;
  std::condition_variable cambio_;
  Fase fase_ = Fase::Antes;
  Final final_;
  std::function<void()> detiene_;
  std::function<void()> cancela_;
  std::function<void()> pendiente_;
  bool hayError_ = false;
  bool completa_ = false;
  bool terminada_ = false;  // the run has ended (Termina)
  bool apagando_ = false;   // the destructor: the deadline's thread leaves
  std::chrono::milliseconds plazo_ = kPlazoPorDefecto;
  std::thread plazoHilo_;
  int cuenta_ = 0;
  // Written once, before pedida_ is set.
  Senal primera_;
  std::chrono::steady_clock::time_point horaPrimera_;
  std::atomic<bool> pedida_{false};
  std::atomic<bool> cancelada_{false};
};

}  // namespace zefi
