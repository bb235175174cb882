// A window state wired to the fakes: a server holding both databases, both
// connection records, an existing log folder, and the fake clock of
// 08/10/2013 15:42:43.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

#include "fakes/componentes_falsos.h"
#include "fakes/pantalla_falsa.h"
#include "platform/entorno_memoria.h"
#include "settings/contexto.h"

namespace zefi::pruebas {

// Builds the state that script tests start from and turns what the fakes recorded into values a
// test can compare. The members are declared in the order they depend on each other: `escena` is
// made first, `catalogo` is built from it, and `c` is built last from the environment, catalogue
// and screen. The constructor fills the registry entries and the database list before it creates
// the server and the registry reader from the catalogue.
inline const QString kBaseDos = QStringLiteral("Vudodiziz");
inline const QString kBaseUno = QStringLiteral("ZEFICT");

struct Escenario {
  std::shared_ptr<Escena> escena = std::make_shared<Escena>();
  Catalogo catalogo = CatalogoFalso(escena);
  EntornoMemoria entorno;
  PantallaFalsa pantalla;
  Contexto c{entorno, catalogo, pantalla};

  Escenario() {
    escena->registro.insert(QStringLiteral("DatosServerDos"),
                            QStringLiteral("SRV|sa|cifrado(x)|") + kBaseDos);
    escena->registro.insert(QStringLiteral("DatosServerUno"),
                            QStringLiteral("SRV|sa|cifrado(x)|") + kBaseUno);
    escena->basesDatos = {kBaseDos, kBaseUno};
    c.servidor = std::move(catalogo.Crea<ServidorSql>(clases::kServidorSql).valor());
    c.lector = std::move(catalogo.Crea<LectorRegistro>(clases::kLectorRegistro).valor());
    c.CarpetaScripts = QStringLiteral("C:\\");
    c.CarpetaLog = QStringLiteral("C:\\ZEFI\\Actualizacion ZEFI 2.9.6.1\\");
    entorno.PonCarpeta(c.CarpetaLog);
  }

  QString LogErrores() const {
    return entorno.Texto(c.CarpetaLog + QStringLiteral("errLogFileBDAct2_9_6_1-20131008.txt"));
  }
  static QString Entrada(const QString& mensaje) {
    return QStringLiteral("08/10/2013|15:42:43|") + mensaje + QStringLiteral("\r\n");
  }

  // The texts executed on `base`, in order.
  QStringList Ejecutados(const QString& base) const {
    QStringList r;
    // Each recorded entry is the database name, a bar and the text, so "ZEFICT|SELECT 1" gives
    // "SELECT 1" for ZEFICT. Matching the bar too keeps out a database whose name merely starts
    // with `base`.
    for (const QString& e : escena->Ejecutados())
      if (e.startsWith(base + u'|')) r << e.mid(base.size() + 1);
    return r;
  }
};

}  // namespace zefi::pruebas
