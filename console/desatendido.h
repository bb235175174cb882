// The unattended start (--desatendido): the start-up, then the run as a
// click on "Iniciar" makes it the moment the window is ready, with no box
// waiting for a click.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>
#include <mutex>

#include "console/actualizacion.h"
#include "console/desenlace.h"
#include "platform/catalogo.h"
#include "platform/entorno.h"
#include "platform/pantalla.h"
#include "records/contexto.h"

namespace zefi {

// The window's part played without a window: statuses and the bar go to
// `flujo` as one progress line redrawn in place when it is a terminal (and
// nowhere otherwise), and boxes are kept for the closing line. The status
// starts as the window's design text; the window's invitation to click
// "Iniciar" is not shown, since nothing is clicked here.
class PantallaConsola : public Pantalla {
 public:
  PantallaConsola(std::FILE* flujo, bool terminal) : flujo_(flujo), terminal_(terminal) {}

  void EstableceEstado(const QString& texto) override;
  void EstableceAvance(float valor) override;
  float Avance() const override { return avance_; }
  void EstablecePuntero(Puntero) override {}
  void HabilitaIniciar(bool) override {}
  void HabilitaSalir(bool) override {}
  void MuestraSalir(bool) override {}
  QString Titulo() const override;
  void ProcesaEventos() override;
  bool CierrePedido() const override { return false; }
  void MuestraMensaje(const QString& texto, Icono icono, const QString& titulo = {}) override;

  // Clears the progress line, so that the closing line starts at the margin.
  // Safe from another thread (a stop that ends the program writes its
  // closing line from its own).
  void Termina();
  QStringList Mensajes() const;

 private:
  void Dibuja();

  mutable std::mutex m_;
  std::FILE* flujo_;
  bool terminal_;
  QString estado_ = kTextoActualizando;
  float avance_ = 0;
  QString dibujado_;
  QStringList mensajes_;
};

// What the unattended JSON tells of the run: each database's runner, and
// the start-up check that stopped it.
struct ResultadosCorrida {
  Contexto::ResultadoBase dos;
  Contexto::ResultadoBase uno;
  QString arranqueDetenido;

  static ResultadosCorrida De(const Contexto& c) {
    return {c.ResultadoDos, c.ResultadoUno, c.ArranqueDetenido};
  }
};

// What the unattended start drives: the window, or its part played without
// one.
class Desatendible {
 public:
  virtual ~Desatendible() = default;
  // The start-up; true when it left things ready for "Iniciar".
  virtual bool Carga() = 0;
  // "Iniciar", as a click on it makes it.
  virtual void Inicia() = 0;
  // "Salir": the unload.
  virtual void Sale() = 0;
};

// The one sequence of the unattended start: the start-up, then "Iniciar"
// the moment it is ready, then "Salir" once the run has ended (or at once
// when the start-up did not get ready).
void Desatiende(Desatendible& d);

// The unattended start without a window: Carga, then IniciarPulsado when it
// gave Lista, then Descarga. The boxes' texts are in `pantalla.Mensajes()`;
// `otraMaquina`, when given, gets Contexto::OtraMaquina. Returns how it
// ended: 0, 1 or 2 as the window would.
// With `parada`, a stop from outside stops the run (see Actualizar); the
// caller tells the stop's outcome.
// `resultados`, when given, gets ResultadosCorrida::De of the run.
Desenlace CorreDesatendido(Entorno& entorno, Bitacora& bitacora, const Catalogo& catalogo,
                           PantallaConsola& pantalla, Parada* parada = nullptr,
                           QString* otraMaquina = nullptr, ResultadosCorrida* resultados = nullptr);

}  // namespace zefi
