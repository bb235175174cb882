// The program's one window. It owns the window state (Contexto), shows it to
// the operations through Pantalla, and forwards its events to Carga,
// IniciarPulsado and Descarga.
//
// Ready marker: until the start-up sequence has passed both checks the three
// frames are disabled, so the window is shown but takes no input. After an
// unexpected loading failure only "Salir" takes input ("Iniciar" stays
// greyed: the window never became ready and has nothing to run with).
//
// The start-up blocks (the login may wait 30 s), so the window is painted
// once before it runs, taking no user input meanwhile; input that arrived
// while it ran is dropped with the controls still disabled.
//
// A close request while the start-up or the update run is working (it can
// arrive whenever pending events are processed) is remembered and carried
// out once that work has returned, so neither the server object nor the
// controls go away under it. One that arrives in the "Iniciar" handler's
// event pass keeps the run from starting. The unload itself is never
// refused.
#pragma once

#include <QElapsedTimer>
#include <QWidget>

#include "console/desenlace.h"
#include "platform/catalogo.h"
#include "platform/entorno.h"
#include "platform/pantalla.h"
#include "records/contexto.h"

class QCloseEvent;
class QEventLoop;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

namespace zefi {

class frmActualiza : public QWidget, public Pantalla {
 public:
  frmActualiza(Entorno& entorno, Bitacora& bitacora, const Catalogo& catalogo, QWidget* padre = nullptr);
  ~frmActualiza() override;

  // Places the window in the centre of its screen and shows it, not ready.
  void Muestra();
  // The start-up sequence; the program runs it once the event loop is up.
  // Closes the window when a check gives false.
  void Carga();

  bool Lista() const { return lista_; }
  // What the window went through, as the program's exit status.
  Desenlace ComoTermino() const;
  Contexto& contexto() { return contexto_; }

  // Pantalla.
  void EstableceEstado(const QString& texto) override;
  void EstableceAvance(float valor) override;
  float Avance() const override { return avance_; }
  void EstablecePuntero(Puntero puntero) override;
  void HabilitaIniciar(bool habilitado) override;
  void HabilitaSalir(bool habilitado) override;
  void MuestraSalir(bool visible) override;
  QString Titulo() const override;
  // Skipped when the last pass was less than kIntervaloPasadaMs ago and the
  // bar's value has not changed since.
  void ProcesaEventos() override;
  bool CierrePedido() const override { return cierrePendiente_; }
  void MuestraMensaje(const QString& texto, Icono icono, const QString& titulo = {}) override;

 protected:
  void closeEvent(QCloseEvent* evento) override;
  void paintEvent(QPaintEvent* evento) override;

 private:
  void cmdIniciar_Click();
  void cmdSalir_Click();
  void AplicaMarcaLista();
  void CierraSiPendiente();
  void PintaAntesDeCargar();

  Contexto contexto_;
  float avance_ = 0;
  bool lista_ = false;      // the ready marker
  bool soloSalir_ = false;  // loading failed: only "Salir" takes input
  bool ocupada_ = false;    // the start-up or the run is working
  bool cierrePendiente_ = false;
  bool corridaIniciada_ = false;
  bool corrio_ = false;        // Actualizar ran
  bool errorCorrida_ = false;  // HayError when it returned
  static constexpr int kIntervaloPasadaMs = 10;
  QElapsedTimer desdePasada_;  // invalid until the first pass
  int valorEnPasada_ = -1;     // the bar's value at the last pass
  bool pintada_ = false;
  QEventLoop* esperaPintura_ = nullptr;
  bool descargando_ = false;
  bool descargada_ = false;

  QFrame* Frame4 = nullptr;
  QLabel* lblActualiza = nullptr;
  QFrame* Frame1 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QFrame* Frame2 = nullptr;
  QPushButton* cmdIniciar = nullptr;
  QPushButton* cmdSalir = nullptr;
};

}  // namespace zefi
