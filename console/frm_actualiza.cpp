#include "console/frm_actualiza.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtMath>

#include "console/actualizacion.h"
#include "platform/marcas_banco.h"

namespace zefi {

namespace {

// The layout is kept in twips, as it was drawn: 15 twips are one pixel at
// 96 dots per inch; Qt scales device-independent pixels for other densities.
int Px(int twips) { return qRound(twips / 15.0); }
QRect Twips(int x, int y, int ancho, int alto) { return QRect(Px(x), Px(y), Px(ancho), Px(alto)); }

const QColor kFondoVentana(1, 159, 79);
const QColor kFondoMarco(204, 204, 204);
const QColor kTextoEstado(75, 75, 75);

// How long the start-up waits for the window system to let the window be
// painted before it goes on regardless (a window that is never exposed).
constexpr int kEsperaPinturaMs = 2000;

QFont FuenteVerdana() {
  QFont f;
  f.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans")});
  f.setStyleHint(QFont::SansSerif);
  f.setPointSize(9);
  f.setBold(true);
  return f;
}

void PonFondo(QWidget* w, const QColor& color) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, color);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

// A frame without caption: an etched box filled with its own grey, which a
// group box would tint.
QFrame* CreaMarco(QWidget* padre, const char* nombre, const QRect& geometria) {
  auto* marco = new QFrame(padre);
  marco->setObjectName(QString::fromLatin1(nombre));
  marco->setFrameStyle(QFrame::Box | QFrame::Sunken);
  marco->setGeometry(geometria);
  PonFondo(marco, kFondoMarco);
  return marco;
}

QPushButton* CreaBoton(QWidget* padre, const char* nombre, const QString& texto, const QRect& geometria) {
  auto* boton = new QPushButton(texto, padre);
  boton->setObjectName(QString::fromLatin1(nombre));
  boton->setGeometry(geometria);
  boton->setFont(FuenteVerdana());
  boton->setAutoDefault(false);
  return boton;
}

}  // namespace

frmActualiza::frmActualiza(Entorno& entorno, Bitacora& bitacora, const Catalogo& catalogo, QWidget* padre)
    : QWidget(padre, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      contexto_(entorno, bitacora, catalogo, *this) {
  setObjectName(QStringLiteral("frmActualiza"));
  setWindowTitle(kTituloVentana);
  setFixedSize(Px(6510), Px(2325));
  PonFondo(this, kFondoVentana);

  Frame4 = CreaMarco(this, "Frame4", Twips(120, 120, 6252, 492));
  lblActualiza = new QLabel(kTextoActualizando, Frame4);
  lblActualiza->setObjectName(QStringLiteral("lblActualiza"));
  lblActualiza->setGeometry(Twips(0, 180, 6252, 252));
  lblActualiza->setAlignment(Qt::AlignCenter);
  lblActualiza->setFont(FuenteVerdana());
  QPalette paleta = lblActualiza->palette();
  paleta.setColor(QPalette::WindowText, kTextoEstado);
  lblActualiza->setPalette(paleta);

  Frame1 = CreaMarco(this, "Frame1", Twips(120, 600, 6252, 972));
  ProgressBar1 = new QProgressBar(Frame1);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setGeometry(Twips(360, 360, 5532, 252));
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);

  Frame2 = CreaMarco(this, "Frame2", Twips(120, 1560, 6252, 612));
  // "Salir" comes before "Iniciar" in the keyboard order.
  cmdSalir = CreaBoton(Frame2, "cmdSalir", QStringLiteral("Salir"), Twips(4800, 120, 1092, 372));
  cmdIniciar = CreaBoton(Frame2, "cmdIniciar", QStringLiteral("Iniciar"), Twips(3360, 120, 1092, 372));
  QWidget::setTabOrder(cmdSalir, cmdIniciar);

  connect(cmdIniciar, &QPushButton::clicked, this, [this] { cmdIniciar_Click(); });
  connect(cmdSalir, &QPushButton::clicked, this, [this] { cmdSalir_Click(); });

  AplicaMarcaLista();
}

frmActualiza::~frmActualiza() = default;

void frmActualiza::Muestra() {
  if (QScreen* s = screen()) {
    QRect marco = frameGeometry();
    marco.moveCenter(s->availableGeometry().center());
    move(marco.topLeft());
  }
  show();
}

void frmActualiza::Carga() {
  lista_ = false;
  AplicaMarcaLista();
  ocupada_ = true;
  PintaAntesDeCargar();
  banco::Marca("pintada");
  const ResultadoCarga resultado = zefi::Carga(contexto_);
  // Clicks and keys that arrived while loading reach the still disabled
  // controls here and are dropped, instead of acting on the ready window.
  QCoreApplication::processEvents();
  ocupada_ = false;
  switch (resultado) {
    case ResultadoCarga::Lista:
      lista_ = true;
      banco::Marca("lista");
      banco::EscribeMarcas();
      break;
    case ResultadoCarga::Cerrar:
      close();
      return;
    case ResultadoCarga::FalloInesperado:
      soloSalir_ = true;
      break;
  }
  AplicaMarcaLista();
  CierraSiPendiente();
}

void frmActualiza::PintaAntesDeCargar() {
  // The window system exposes the window when it likes: the first paint is
  // awaited, without user input, so the window does not stand blank while
  // the start-up blocks.
  if (!pintada_ && isVisible()) {
    QEventLoop espera;
    esperaPintura_ = &espera;
    QTimer::singleShot(kEsperaPinturaMs, &espera, &QEventLoop::quit);
    espera.exec(QEventLoop::ExcludeUserInputEvents);
    esperaPintura_ = nullptr;
  }
  // Hands what was painted to the display server before the start-up blocks.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void frmActualiza::paintEvent(QPaintEvent* evento) {
  QWidget::paintEvent(evento);
  pintada_ = true;
  if (esperaPintura_ != nullptr) esperaPintura_->quit();
}

void frmActualiza::AplicaMarcaLista() {
  Frame4->setEnabled(lista_);
  Frame1->setEnabled(lista_);
  Frame2->setEnabled(lista_ || soloSalir_);
  if (soloSalir_ && !lista_) cmdIniciar->setEnabled(false);
}

void frmActualiza::cmdIniciar_Click() {
  // One run per start, also when a second click slips in while the handler
  // lets pending events through.
  if (!lista_ || corridaIniciada_) return;
  banco::Empieza("clic");
  corridaIniciada_ = true;
  ocupada_ = true;
  corrio_ = IniciarPulsado(contexto_);
  errorCorrida_ = corrio_ && contexto_.HayError;
  ocupada_ = false;
  // A run stopped from outside ends the program: the window unloads at once.
  if (contexto_.parada != nullptr && contexto_.parada->Pedida()) cierrePendiente_ = true;
  CierraSiPendiente();
}

void frmActualiza::cmdSalir_Click() { close(); }

Desenlace frmActualiza::ComoTermino() const {
  // A close asked for during the run waited for it: the run's outcome counts.
  if (corrio_) return errorCorrida_ ? Desenlace::ConErrores : Desenlace::SinErrores;
  return lista_ ? Desenlace::SalioSinCorrer : Desenlace::NoLista;
}

void frmActualiza::CierraSiPendiente() {
  if (!cierrePendiente_) return;
  cierrePendiente_ = false;
  close();
}

void frmActualiza::closeEvent(QCloseEvent* evento) {
  if (ocupada_) {
    cierrePendiente_ = true;
    evento->ignore();
    return;
  }
  if (descargando_) {  // the unload's own box is open; that unload will finish
    evento->ignore();
    return;
  }
  if (!descargada_) {
    descargando_ = true;
    Descarga(contexto_);
    descargando_ = false;
    descargada_ = true;
  }
  evento->accept();
}

void frmActualiza::EstableceEstado(const QString& texto) { lblActualiza->setText(texto); }

void frmActualiza::EstableceAvance(float valor) {
  avance_ = valor;
  ProgressBar1->setValue(qBound(0, qRound(valor), 100));
}

void frmActualiza::EstablecePuntero(Puntero puntero) {
  if (puntero == Puntero::RelojArena)
    setCursor(Qt::WaitCursor);
  else
    unsetCursor();
}

void frmActualiza::HabilitaIniciar(bool habilitado) { cmdIniciar->setEnabled(habilitado); }

void frmActualiza::HabilitaSalir(bool habilitado) { cmdSalir->setEnabled(habilitado); }

void frmActualiza::MuestraSalir(bool visible) { cmdSalir->setVisible(visible); }

QString frmActualiza::Titulo() const { return windowTitle(); }

void frmActualiza::ProcesaEventos() {
  // The runner asks after every batch and separator line, and a pass costs
  // more than a short batch: it runs when the bar shows a value it did not
  // show at the last pass, or once 10 ms have gone by, which is as often as
  // the eye or a click on "Salir" can tell. The first pass always runs.
  const int valor = ProgressBar1->value();
  if (desdePasada_.isValid() && valor == valorEnPasada_ && !desdePasada_.hasExpired(kIntervaloPasadaMs))
    return;
  valorEnPasada_ = valor;
  desdePasada_.start();
  QCoreApplication::processEvents();
}

void frmActualiza::MuestraMensaje(const QString& texto, Icono icono, const QString& titulo) {
  banco::Termina("caja");
  QMessageBox caja(icono == Icono::Critico ? QMessageBox::Critical : QMessageBox::Information,
                   titulo.isEmpty() ? QString::fromUtf16(kTituloAplicacion) : titulo, texto, QMessageBox::Ok,
                   this);
  caja.setTextFormat(Qt::PlainText);
  caja.exec();
}

}  // namespace zefi
