// One operation's world for tests: fake components behind the catalog, the
// in-memory host (08/10/2013 15:42:43), a fake window and the window state.
#pragma once

#include <QStringList>

#include <memory>

#include "fakes/componentes_falsos.h"
#include "fakes/pantalla_falsa.h"
#include "platform/entorno_memoria.h"
#include "settings/contexto.h"

namespace zefi::pruebas {

struct Mundo {
  std::shared_ptr<Escena> escena = std::make_shared<Escena>();
  Catalogo catalogo = CatalogoFalso(escena);
  EntornoMemoria entorno;
  PantallaFalsa pantalla;
  Contexto c{entorno, catalogo, pantalla};

  // The lines of today's error log in the current folder (CarpetaLog empty).
  QStringList LineasLog() const {
    QStringList l =
        entorno.Texto(QStringLiteral("errLogFileBDAct2_9_6_1-20131008.txt")).split(QStringLiteral("\r\n"));
    if (l.last().isEmpty()) l.removeLast();
    return l;
  }
};

}  // namespace zefi::pruebas
