// ActualizaZEFI2_9_6_1: applies update 2.9.6.1 to the two ZEFI databases.
// Without options the program is its one window: it starts by loading it
// and ends when it unloads. The options (console/opciones.h) give help, the
// version, a check-only start and an unattended one; how it ended is the
// exit status and one line on standard error (console/desenlace.h).
#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <optional>

#include "console/consola.h"
#include "console/desatendido.h"
#include "console/desenlace.h"
#include "console/frm_actualiza.h"
#include "console/opciones.h"
#include "console/revision.h"
#include "platform/ajustes.h"
#include "platform/entorno.h"
#include "settings/catalogo.h"

namespace {

const QString kPrograma = QStringLiteral("ActualizaZEFI2_9_6_1");

// The window; in an unattended start a box is not waited for, its text is
// kept for the closing line.
class Ventana : public zefi::frmActualiza {
 public:
  Ventana(zefi::Entorno& entorno, const zefi::Catalogo& catalogo, bool desatendida)
      : frmActualiza(entorno, catalogo), desatendida_(desatendida) {}
  void MuestraMensaje(const QString& texto, zefi::Icono icono, const QString& titulo = {}) override {
    if (desatendida_)
      mensajes_ << texto;
    else
      frmActualiza::MuestraMensaje(texto, icono, titulo);
  }
  const QStringList& Mensajes() const { return mensajes_; }

 private:
  bool desatendida_;
  QStringList mensajes_;
};

void Pulsa(QWidget& ventana, const char* boton) {
  if (auto* b = ventana.findChild<QPushButton*>(QString::fromLatin1(boton))) b->click();
}

int Termina(zefi::Desenlace desenlace, zefi::Entorno& entorno, const zefi::Catalogo& catalogo,
            const QStringList& mensajes, const zefi::Arranque& arranque) {
  zefi::consola::Escribe(
      stderr,
      zefi::LineaDesenlace(desenlace, entorno, mensajes, catalogo.CreacionesFallidas(), arranque) + u'\n');
  return static_cast<int>(desenlace);
}

// A setting that the program cannot work with stops it before the window,
// the registration, the checks or any connection.
std::optional<int> AjusteIncorrecto(const zefi::Ajustes& ajustes) {
  const zefi::Estado valido = ajustes.Valida();
  if (valido) return std::nullopt;
  const int salida = static_cast<int>(zefi::Desenlace::AjusteIncorrecto);
  zefi::consola::Escribe(stderr, kPrograma +
                                     QStringLiteral(": un ajuste no es v\u00e1lido, no se hizo nada (salida %1). ").arg(salida) +
                                     valido.fallo().descripcion + u'\n');
  return salida;
}

int CorreVentana(int argc, char** argv, bool desatendida) {
  QApplication aplicacion(argc, argv);
  QApplication::setApplicationName(kPrograma);
  QApplication::setQuitOnLastWindowClosed(true);

  const zefi::Ajustes ajustes = zefi::Ajustes::DelEntorno();
  if (const auto salida = AjusteIncorrecto(ajustes)) return *salida;
  const zefi::Catalogo catalogo = zefi::Catalogo::Real(ajustes);
  zefi::Entorno& entorno = zefi::Entorno::PorDefecto();
  Ventana ventana(entorno, catalogo, desatendida);
  ventana.Muestra();
  // The start-up runs once the event loop is up, so that closing the window
  // from it ends the loop.
  QTimer::singleShot(0, &ventana, [&ventana, desatendida] {
    if (!desatendida) {
      ventana.Carga();
      return;
    }
    ventana.Carga();
    if (!ventana.isVisible()) return;  // a check failed and closed it
    // Ready: "Iniciar" as the user would click it; then, or when loading
    // failed, "Salir" once the run has ended.
    if (ventana.Lista()) Pulsa(ventana, "cmdIniciar");
    ventana.close();
  });
  aplicacion.exec();
  return Termina(ventana.ComoTermino(), entorno, catalogo, ventana.Mensajes(),
                 {.ventana = true, .otraMaquina = ventana.contexto().OtraMaquina});
}

}  // namespace

int main(int argc, char** argv) {
  zefi::consola::Prepara();
  const zefi::Opciones opciones = zefi::LeeOpciones(zefi::consola::Argumentos(argc, argv));
  switch (opciones.modo) {
    case zefi::Modo::Ayuda:
      zefi::consola::Escribe(stdout, zefi::TextoAyuda());
      return 0;
    case zefi::Modo::Version:
      zefi::consola::Escribe(stdout, zefi::TextoVersion());
      return 0;
    case zefi::Modo::Error:
      zefi::consola::Escribe(stderr, kPrograma + QStringLiteral(": ") + opciones.error + QStringLiteral(". Vea ") +
                                         kPrograma + QStringLiteral(" --help.\n"));
      return zefi::kSalidaUso;
    case zefi::Modo::Revisar: {
      QCoreApplication aplicacion(argc, argv);
      const zefi::Ajustes ajustes = zefi::Ajustes::DelEntorno();
      if (const auto salida = AjusteIncorrecto(ajustes)) return *salida;
      const zefi::Catalogo catalogo = zefi::Catalogo::Real(ajustes);
      return zefi::Revisa(zefi::Entorno::PorDefecto(), catalogo, ajustes,
                          [](const QString& linea) { zefi::consola::Escribe(stdout, linea + u'\n'); });
    }
    case zefi::Modo::Desatendido: {
      // The display is tried before any Qt GUI object exists: one that
      // cannot be opened is no display, and the run goes on without a window.
      if (zefi::consola::HayPantalla()) return CorreVentana(argc, argv, true);
      QCoreApplication aplicacion(argc, argv);
      const zefi::Ajustes ajustes = zefi::Ajustes::DelEntorno();
      if (const auto salida = AjusteIncorrecto(ajustes)) return *salida;
      const zefi::Catalogo catalogo = zefi::Catalogo::Real(ajustes);
      zefi::Entorno& entorno = zefi::Entorno::PorDefecto();
      zefi::PantallaConsola pantalla(stderr, zefi::consola::EsTerminal(stderr));
      zefi::Arranque arranque{.ventana = false, .otraMaquina = {}};
      const zefi::Desenlace desenlace =
          zefi::CorreDesatendido(entorno, catalogo, pantalla, &arranque.otraMaquina);
      return Termina(desenlace, entorno, catalogo, pantalla.Mensajes(), arranque);
    }
    case zefi::Modo::Ventana:
      break;
  }
  if (!zefi::consola::HayPantalla()) {
    zefi::consola::Escribe(
        stderr, kPrograma + QStringLiteral(": no hay pantalla (") + zefi::consola::SinPantalla() +
                    QStringLiteral(") para abrir la ventana; para actualizar sin ventana use --desatendido, y para "
                                   "revisar la instalaci\u00f3n sin cambiar nada, --revisar (vea --help).\n"));
    return 2;
  }
  return CorreVentana(argc, argv, false);
}
