#include "console/interrupcion.h"

#include <utility>

#include "platform/senales.h"

namespace zefi {

Interrupcion::Interrupcion(Fin fin, std::chrono::milliseconds espera) : fin_(std::move(fin)), espera_(espera) {}

void Interrupcion::PonFinal(Final final) {
  std::lock_guard<std::mutex> l(m_);
  final_ = std::move(final);
}

void Interrupcion::Llega(const Senal& senal) {
  std::unique_lock<std::mutex> l(m_);
  switch (fase_) {
    case Fase::Cerrando:
      return;
    case Fase::Antes:
      return TerminaYa(senal, Momento::Antes);
    case Fase::Despues:
      return TerminaYa(senal, Momento::Despues);
    case Fase::Corrida:
      break;
  }
  ++cuenta_;
  if (!pedida_) {
    primera_ = senal;
    pedida_ = true;
    if (detiene_) detiene_();
  }
  if (cuenta_ >= 3) return TerminaYa(primera_, Momento::Corrida);
  if ((cuenta_ >= 2 || senal.urgente) && !cancelada_) {
    // Told before the batch comes back, so that the run's line says so.
    cancelada_ = true;
    if (cancela_) cancela_();
    // The run's thread gets its batch back cancelled, writes its lines and
    // closes; a driver that does not let go is not waited for long.
    if (!cambio_.wait_for(l, espera_, [this] { return fase_ == Fase::Cerrando; }))
      return TerminaYa(primera_, Momento::Corrida);
  }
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

void Interrupcion::Empieza(std::function<void()> detiene, std::function<void()> cancela) {
  std::lock_guard<std::mutex> l(m_);
  fase_ = Fase::Corrida;
  detiene_ = std::move(detiene);
  cancela_ = std::move(cancela);
}

void Interrupcion::Termina(bool completa, bool hayError) {
  std::unique_lock<std::mutex> l(m_);
  detiene_ = nullptr;
  cancela_ = nullptr;
  hayError_ = hayError;
  if (!pedida_) {
    fase_ = Fase::Despues;
    return;
  }
  // Asked while the stamp was written: the run had done all its work.
  if (completa) TerminaYa(primera_, Momento::Despues);
}

void Interrupcion::TerminaYa(const Senal& senal, Momento momento) {
  // Nothing else from here on: the program ends.
  fase_ = Fase::Cerrando;
  cambio_.notify_all();
  if (final_) final_(senal, momento, hayError_);
  if (fin_) {
    fin_(senal);
    return;
  }
  senales::TerminaPor(senal);
}

}  // namespace zefi
