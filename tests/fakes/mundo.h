// One operation's world for tests: fake components behind the catalog, the
// in-memory host (08/10/2013 15:42:43), a fake window and the window state.
// The host's calls and the components' calls share one counter,
// escena->contador, which can make any one of them fail.
#pragma once

#include <QStringList>

#include <memory>

#include "fakes/componentes_falsos.h"
#include "fakes/pantalla_falsa.h"
#include "platform/entorno_memoria.h"
#include "settings/contexto.h"

namespace zefi::pruebas {

struct Mundo {
  static inline const QString kEjecutables = QStringLiteral("C:\\Zefi\\Ejecutables\\");
  static inline const QString kCarpetaLog = QStringLiteral("C:\\ZEFI\\Actualizacion ZEFI 2.9.6.1\\");
  static inline const QString kBaseDos = QStringLiteral("Vudodiziz");
  static inline const QString kBaseUno = QStringLiteral("ZEFICT");
  static inline const QString kRutaScriptDos = QStringLiteral("C:\\ScriptAll2_9_6_1_Vudodiziz.sql");
  static inline const QString kRutaScriptUno = QStringLiteral("C:\\ScriptAll2_9_6_1_ZEFICT.sql");

  std::shared_ptr<Escena> escena = std::make_shared<Escena>();
  Catalogo catalogo = CatalogoFalso(escena);
  EntornoMemoria entorno;
  PantallaFalsa pantalla;
  Contexto c{entorno, catalogo, pantalla};

  Mundo() {
    entorno.PonInterceptor([e = escena](const QString& llamada) { return e->contador.Consulta(llamada); });
  }

  // Builders, to chain.

  // PathEjecutables on drive C: (whose root exists) and both connection
  // records, whose server is this computer (SERVIDOR) and whose password
  // deciphers.
  Mundo& ConRegistros() {
    escena->registro.insert(QStringLiteral("PathEjecutables"), kEjecutables);
    escena->registro.insert(QStringLiteral("DatosServerDos"),
                            QStringLiteral("SERVIDOR|sa|cifrado(x)|") + kBaseDos);
    escena->registro.insert(QStringLiteral("DatosServerUno"),
                            QStringLiteral("SERVIDOR|sa|cifrado(x)|") + kBaseUno);
    entorno.PonCarpeta(QStringLiteral("C:\\"));
    return *this;
  }
  // The server holds both databases.
  Mundo& ConBasesDatos() {
    escena->basesDatos = {kBaseDos, kBaseUno};
    return *this;
  }
  // Both script files in the root of C:.
  Mundo& ConScripts(const QString& dos, const QString& uno) {
    entorno.PonTexto(kRutaScriptDos, dos);
    entorno.PonTexto(kRutaScriptUno, uno);
    return *this;
  }
  // The log folder of the run exists.
  Mundo& ConCarpetaLog() {
    entorno.PonCarpeta(kCarpetaLog);
    return *this;
  }

  // The lines of today's error log in the current folder (CarpetaLog empty).
  QStringList LineasLog() const {
    QStringList l =
        entorno.Texto(QStringLiteral("errLogFileBDAct2_9_6_1-20131008.txt")).split(QStringLiteral("\r\n"));
    if (l.last().isEmpty()) l.removeLast();
    return l;
  }
};

}  // namespace zefi::pruebas
