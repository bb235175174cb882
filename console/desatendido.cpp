#include "console/desatendido.h"

#include <QCoreApplication>

#include "console/actualizacion.h"
#include "console/consola.h"
#include "records/contexto.h"

namespace zefi {

// The ready text asks for a click that nobody gives here: the line keeps
// the design text until the run's own texts replace it.
void PantallaConsola::EstableceEstado(const QString& texto) {
  if (texto != kTextoListo) estado_ = texto;
  Dibuja();
}

// The bar's value is only recorded here: the runner sets a database's part
// and then adds 50 for database one, and the line must not show the value
// in between. It is drawn at the next event pass, as a window paints.
void PantallaConsola::EstableceAvance(float valor) { avance_ = valor; }

QString PantallaConsola::Titulo() const { return kTituloVentana; }

void PantallaConsola::ProcesaEventos() {
  Dibuja();
  QCoreApplication::processEvents();
}

void PantallaConsola::MuestraMensaje(const QString& texto, Icono, const QString&) {
  std::lock_guard<std::mutex> l(m_);
  mensajes_ << texto;
}

QStringList PantallaConsola::Mensajes() const {
  std::lock_guard<std::mutex> l(m_);
  return mensajes_;
}

void PantallaConsola::Dibuja() {
  if (!terminal_) return;
  std::lock_guard<std::mutex> l(m_);
  // The bar's first half is database two's script, the second database one's.
  const int valor = qBound(0, qRound(avance_), 100);
  QString linea = estado_;
  if (valor > 0)
    linea += QStringLiteral(" %1 % (base de datos %2)").arg(valor).arg(valor <= 50 ? QStringLiteral("dos") : QStringLiteral("uno"));
  if (linea == dibujado_) return;
  // Padded with blanks over a longer line drawn before.
  const qsizetype antes = dibujado_.size();
  dibujado_ = linea;
  consola::Escribe(flujo_, u'\r' + linea.leftJustified(antes, u' '));
}

void PantallaConsola::Termina() {
  std::lock_guard<std::mutex> l(m_);
  if (!terminal_ || dibujado_.isEmpty()) return;
  consola::Escribe(flujo_, u'\r' + QString(dibujado_.size(), u' ') + u'\r');
  dibujado_.clear();
}

void Desatiende(Desatendible& d) {
  if (d.Carga()) d.Inicia();
  d.Sale();
}

Desenlace CorreDesatendido(Entorno& entorno, Bitacora& bitacora, const Catalogo& catalogo,
                           PantallaConsola& pantalla, Parada* parada, QString* otraMaquina,
                           ResultadosCorrida* resultados) {
  // The window's handlers, on the window's state without a window.
  class SinVentana : public Desatendible {
   public:
    SinVentana(Contexto& c, PantallaConsola& pantalla, QString* otraMaquina, ResultadosCorrida* resultados)
        : c_(c), pantalla_(pantalla), otraMaquina_(otraMaquina), resultados_(resultados) {}
    bool Carga() override { return zefi::Carga(c_) == ResultadoCarga::Lista; }
    void Inicia() override {
      corrio = IniciarPulsado(c_);
      pantalla_.ProcesaEventos();  // the last value of the bar
    }
    void Sale() override {
      error = c_.HayError;
      if (otraMaquina_) *otraMaquina_ = c_.OtraMaquina;
      if (resultados_) *resultados_ = ResultadosCorrida::De(c_);
      Descarga(c_);
    }
    bool corrio = false;
    bool error = false;

   private:
    Contexto& c_;
    PantallaConsola& pantalla_;
    QString* otraMaquina_;
    ResultadosCorrida* resultados_;
  };

  Contexto c(entorno, bitacora, catalogo, pantalla);
  c.parada = parada;
  SinVentana sinVentana(c, pantalla, otraMaquina, resultados);
  Desatiende(sinVentana);
  pantalla.Termina();
  if (!sinVentana.corrio) return Desenlace::NoLista;
  return sinVentana.error ? Desenlace::ConErrores : Desenlace::SinErrores;
}

}  // namespace zefi
