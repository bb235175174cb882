// ActualizaZEFI2_9_6_1: applies update 2.9.6.1 to the two ZEFI databases.
// The program is its one window: it starts by loading it and ends when it
// unloads. Nothing is read from the command line. How it ended is its exit
// status and one line on standard error (console/desenlace.h).
#include <QApplication>
#include <QTimer>

#include <cstdio>

#include "console/frm_actualiza.h"
#include "platform/ajustes.h"
#include "platform/entorno.h"
#include "settings/catalogo.h"

int main(int argc, char** argv) {
  QApplication aplicacion(argc, argv);
  QApplication::setApplicationName(QStringLiteral("ActualizaZEFI2_9_6_1"));
  QApplication::setQuitOnLastWindowClosed(true);

  const zefi::Ajustes ajustes = zefi::Ajustes::DelEntorno();
  const zefi::Catalogo catalogo = zefi::Catalogo::Real(ajustes);
  zefi::Entorno& entorno = zefi::Entorno::PorDefecto();
  zefi::frmActualiza ventana(entorno, catalogo);
  ventana.Muestra();
  // The start-up runs once the event loop is up, so that closing the window
  // from it ends the loop.
  QTimer::singleShot(0, &ventana, [&ventana] { ventana.Carga(); });
  aplicacion.exec();

  const zefi::Desenlace desenlace = ventana.ComoTermino();
  const QString linea = zefi::LineaDesenlace(desenlace, entorno, catalogo.CreacionesFallidas());
  std::fprintf(stderr, "%s\n", linea.toLocal8Bit().constData());
  return static_cast<int>(desenlace);
}
