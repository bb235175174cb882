// The unattended start without a window, on Mundo: what its progress line
// shows on a terminal, and what it hands to the closing line.
#include "console/desatendido.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "console/desenlace.h"
#include "fakes/mundo.h"

namespace zefi {
namespace {

using pruebas::Mundo;

// Everything written to a stream, read back.
struct Flujo {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f{std::tmpfile(), &std::fclose};
  QString Texto() const {
    std::fflush(f.get());
    std::rewind(f.get());
    QByteArray b;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f.get())) > 0;)
      b.append(buf, static_cast<qsizetype>(n));
    return QString::fromLocal8Bit(b);
  }
};

// Nothing is clicked here: the window's invitation to click "Iniciar" is
// never drawn; the line shows the design text, then the run's progress.
TEST(CorreDesatendido, LaLineaDeAvanceNoPideUnClic) {
  Mundo m;
  m.ListoParaArrancar();
  Flujo flujo;
  PantallaConsola pantalla(flujo.f.get(), true);
  QString otraMaquina = QStringLiteral("sin tocar");
  EXPECT_EQ(CorreDesatendido(m.entorno, m.catalogo, pantalla, nullptr, &otraMaquina), Desenlace::SinErrores);
  const QString texto = flujo.Texto();
  EXPECT_FALSE(texto.contains(QStringLiteral("De click"))) << texto.toStdString();
  EXPECT_TRUE(texto.startsWith(QStringLiteral("\rActualizando la Base de Datos . . .")))
      << texto.toStdString();
  EXPECT_TRUE(texto.contains(QStringLiteral("Completada la Actualizaci\u00f3n 100 % (base de datos uno)")));
  EXPECT_TRUE(otraMaquina.isEmpty());
  EXPECT_EQ(pantalla.Mensajes(), QStringList{QStringLiteral("Se actualiz\u00f3 la base de datos")});
}

// On another computer the check logs nothing and no box opens: the closing
// line says why, and does not speak of a window that never opened.
TEST(CorreDesatendido, EnOtraMaquinaLaLineaFinalDiceElMotivo) {
  Mundo m;
  m.ListoParaArrancar();
  m.entorno.PonNombreEquipo(QStringLiteral("portatil"));
  Flujo flujo;
  PantallaConsola pantalla(flujo.f.get(), false);
  Arranque arranque{.ventana = false, .otraMaquina = {}, .paradaTardia = {}};
  EXPECT_EQ(CorreDesatendido(m.entorno, m.catalogo, pantalla, nullptr, &arranque.otraMaquina), Desenlace::NoLista);
  EXPECT_EQ(arranque.otraMaquina, QStringLiteral("portatil"));
  EXPECT_EQ(flujo.Texto(), QString());
  EXPECT_EQ(
      LineaDesenlace(Desenlace::NoLista, m.entorno, pantalla.Mensajes(), {}, arranque),
      QStringLiteral("ActualizaZEFI2_9_6_1: el arranque se detuvo antes de quedar listo, no se "
                     "actualiz\u00f3 nada (salida 2). Este equipo, portatil, no es el servidor de la base "
                     "de datos dos (el de DatosServerDos): corra la actualizaci\u00f3n en ese servidor."));
}

}  // namespace
}  // namespace zefi
