// ActualizaZEFI2_9_6_1: applies update 2.9.6.1 to the two ZEFI databases.
// The program is its one window: it starts by loading it and ends when it
// unloads. Nothing is read from the command line. How it ended is its exit
// status and one line on standard error (console/desenlace.h).
#include <QApplication>
#include <QTimer>

#include <cstdio>

#include "console/desenlace.h"
#include "console/frm_actualiza.h"
#include "platform/ajustes.h"
#include "platform/entorno.h"
#include "settings/catalogo.h"

int main(int argc, char** argv) {
  QApplication aplicacion(argc, argv);
  QApplication::setApplicationName(QStringLiteral("ActualizaZEFI2_9_6_1"));
  QApplication::setQuitOnLastWindowClosed(true);

  const zefi::Ajustes ajustes = zefi::Ajustes::DelEntorno();
  // A setting that the program cannot work with stops it before the window,
  // the registration or any connection.
  if (const zefi::Estado valido = ajustes.Valida(); !valido) {
    const QString linea = QStringLiteral("ActualizaZEFI2_9_6_1: un ajuste no es v\u00e1lido, no se hizo nada (salida %1). ")
                              .arg(static_cast<int>(zefi::Desenlace::AjusteIncorrecto)) +
                          valido.fallo().descripcion;
    std::fprintf(stderr, "%s\n", linea.toLocal8Bit().constData());
    return static_cast<int>(zefi::Desenlace::AjusteIncorrecto);
  }
  const zefi::Catalogo catalogo = zefi::Catalogo::Real(ajustes);
  zefi::Entorno& entorno = zefi::Entorno::PorDefecto();
  zefi::frmActualiza ventana(entorno, catalogo);
  ventana.Muestra();
  // The start-up runs once the event loop is up, so that closing the window
  // from it ends the loop.
  QTimer::singleShot(0, &ventana, [&ventana] { ventana.Carga(); });
  aplicacion.exec();

  const zefi::Desenlace desenlace = ventana.ComoTermino();
  std::fprintf(stderr, "%s\n", zefi::LineaDesenlace(desenlace, entorno).toLocal8Bit().constData());
  return static_cast<int>(desenlace);
}
