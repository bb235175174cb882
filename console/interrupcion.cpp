#include "console/interrupcion.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/senales.h"

namespace zefi {

Interrupcion::Interrupcion(Fin fin, std::chrono::milliseconds espera, Reloj reloj)
    : fin_(std::move(fin)), espera_(espera), reloj_(std::move(reloj)) {
  if (!reloj_) reloj_ = [] { return std::chrono::steady_clock::now(); };
}

Interrupcion::~Interrupcion() {
  {
    std::lock_guard<std::mutex> l(m_);
    apagando_ = true;
    cambio_.notify_all();
  }
  if (plazoHilo_.joinable()) plazoHilo_.join();
}

void Interrupcion::PonPlazo(std::chrono::milliseconds plazo) {
  std::lock_guard<std::mutex> l(m_);
  plazo_ = plazo;
}

void Interrupcion::PonFinal(Final final) {
  std::lock_guard<std::mutex> l(m_);
  final_ = std::move(final);
}

void Interrupcion::Llega(const Senal& senal) {
  std::unique_lock<std::mutex> l(m_);
  if (fase_ == Fase::Cerrando) return;
  const auto ahora = reloj_();
  // A copy of the first stop is that same stop. An urgent one (a console
  // closing, a logoff) is never a copy: Windows ends the process a few
  // seconds on, so its batch is cancelled now.
  if (pedida_ && !senal.urgente && ahora - horaPrimera_ < kMismaParada) return;
  switch (fase_) {
    case Fase::Cerrando:
      return;
    case Fase::Antes:
      return TerminaYa(senal, Momento::Antes);
    case Fase::Despues:
      return TerminaYa(senal, Momento::Despues);
    case Fase::Asentando:
      // The work is done: noted for the closing line, nothing undone.
      if (!pedida_) {
        primera_ = senal;
        horaPrimera_ = ahora;
        pedida_ = true;
      }
      return;
    case Fase::Corrida:
      break;
  }
  ++cuenta_;
  if (!pedida_) {
    primera_ = senal;
    horaPrimera_ = ahora;
    pedida_ = true;
    if (detiene_) detiene_();
    // A batch that never comes back must not hold the program for ever.
    if (!senal.urgente && !plazoHilo_.joinable()) plazoHilo_ = std::thread([this] { VigilaPlazo(); });
  }
  if (cuenta_ >= 3) return TerminaYa(primera_, Momento::Corrida);
  if ((cuenta_ >= 2 || senal.urgente) && !cancelada_) CancelaYEspera(l, senal.urgente);
}

void Interrupcion::CancelaYEspera(std::unique_lock<std::mutex>& l, bool urgente) {
  // Told before the batch comes back, so that the run's line says so.
  cancelada_ = true;
  cambio_.notify_all();
  if (cancela_) cancela_();
  // The run's thread gets its batch back cancelled, writes its lines and
  // closes; a driver that does not let go is not waited for long.
  const auto espera = urgente ? std::min<std::chrono::milliseconds>(espera_, kEsperaUrgente) : espera_;
  if (!cambio_.wait_for(l, espera, [this] { return fase_ == Fase::Cerrando || apagando_; }))
    return TerminaYa(primera_, Momento::Corrida);
}

void Interrupcion::VigilaPlazo() {
  std::unique_lock<std::mutex> l(m_);
  const bool antes = cambio_.wait_for(l, plazo_, [this] {
    return apagando_ || cancelada_ || terminada_ || fase_ != Fase::Corrida;
  });
  if (antes) return;
  CancelaYEspera(l, false);
}

void Interrupcion::Cierra() {
  std::lock_guard<std::mutex> l(m_);
  fase_ = Fase::Cerrando;
  cambio_.notify_all();
}

std::optional<Senal> Interrupcion::Pedida() const {
  if (!pedida_) return std::nullopt;
  return primera_;
}

bool Interrupcion::Completa() const {
  std::lock_guard<std::mutex> l(m_);
  return completa_;
}

void Interrupcion::Empieza(std::function<void()> detiene, std::function<void()> cancela) {
  senales::EnviaLotes(true);
  std::lock_guard<std::mutex> l(m_);
  fase_ = Fase::Corrida;
  detiene_ = std::move(detiene);
  cancela_ = std::move(cancela);
}

void Interrupcion::Asienta() {
  senales::EnviaLotes(false);
  std::lock_guard<std::mutex> l(m_);
  detiene_ = nullptr;
  cancela_ = nullptr;
  completa_ = true;
  if (fase_ == Fase::Corrida) fase_ = Fase::Asentando;
  cambio_.notify_all();
}

void Interrupcion::Termina(bool hayError) {
  senales::EnviaLotes(false);
  std::lock_guard<std::mutex> l(m_);
  detiene_ = nullptr;
  cancela_ = nullptr;
  hayError_ = hayError;
  terminada_ = true;
  cambio_.notify_all();
  // A run stopped before its end: the program ends with the stop's line,
  // and a later stop counts on.
  if (pedida_ && !completa_) return;
  if (fase_ != Fase::Cerrando) fase_ = Fase::Despues;
}

void Interrupcion::PonPendiente(std::function<void()> escribe) {
  std::lock_guard<std::mutex> l(m_);
  pendiente_ = std::move(escribe);
}

void Interrupcion::EscribePendiente() {
  // Under the lock: a stop that comes meanwhile waits for the lines and
  // finds nothing left to write.
  std::lock_guard<std::mutex> l(m_);
  if (auto escribe = std::exchange(pendiente_, nullptr)) escribe();
}

void Interrupcion::TerminaYa(const Senal& senal, Momento momento) {
  // Nothing else from here on: the program ends.
  fase_ = Fase::Cerrando;
  cambio_.notify_all();
  if (auto escribe = std::exchange(pendiente_, nullptr)) escribe();
  const int salida = final_ ? final_(senal, momento, hayError_) : senal.salida;
  if (fin_) {
    fin_(senal, salida);
    return;
  }
  if (salida == senal.salida) senales::TerminaPor(senal);
  std::_Exit(salida);
}

}  // namespace zefi
