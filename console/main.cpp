// ActualizaZEFI2_9_6_1: applies update 2.9.6.1 to the two ZEFI databases.
// The program is its one window: it starts by loading it and ends when it
// unloads. Nothing is read from the command line.
#include <QApplication>
#include <QTimer>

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
  zefi::frmActualiza ventana(zefi::Entorno::PorDefecto(), catalogo);
  ventana.Muestra();
  // The start-up runs once the event loop is up, so that closing the window
  // from it ends the loop.
  QTimer::singleShot(0, &ventana, [&ventana] { ventana.Carga(); });
  return aplicacion.exec();
}
