// One operation's world for tests: fake components behind the catalog, the
// in-memory host (08/10/2013 15:42:43), a fake window and the window state.
// Tests start from an empty world and name what it holds with the builders.
// The runners against the real ODBC stack (tests/integracion) build their own,
// as there the server is the real object on the stand-in, not a fake.
// The host's calls and the components' calls share one counter,
// escena->contador, which can make any one of them fail.
#pragma once

#include <QStringList>

#include <memory>

#include "fakes/componentes_falsos.h"
#include "fakes/entorno_memoria.h"
#include "fakes/pantalla_falsa.h"
#include "records/contexto.h"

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
  Bitacora bitacora;
  PantallaFalsa pantalla;
  Contexto c{entorno, bitacora, catalogo, pantalla};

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

  // What the runners start from once the start-up passed: both records and
  // both databases, the server and the registry reader made, the scripts in
  // C:\ and the log folder set and existing.
  Mundo& ListoParaScripts() {
    ConRegistros().ConBasesDatos().ConCarpetaLog();
    c.servidor = std::move(catalogo.Crea<ServidorSql>(clases::kServidorSql).valor());
    c.lector = std::move(catalogo.Crea<LectorRegistro>(clases::kLectorRegistro).valor());
    c.CarpetaScripts = QStringLiteral("C:\\");
    c.CarpetaLog = kCarpetaLog;
    return *this;
  }
  // What the start-up passes: both records, both databases and the log
  // folder; no script files, so the embedded runner applies the update. The
  // machine's name comes in other letter case than the records' server.
  Mundo& ListoParaArrancar() {
    ConRegistros().ConBasesDatos().ConCarpetaLog();
    entorno.PonNombreEquipo(QStringLiteral("servidor"));
    return *this;
  }
  // The server fails every batch whose text contains `trozo`.
  Mundo& FallaLote(const QString& trozo, Fallo fallo) {
    escena->fallosLote.emplace_back(trozo, std::move(fallo));
    return *this;
  }

  // The start-up's steps in the order taken, read off the one time line of
  // host and component calls: the server and the registry reader created,
  // the registration script started, the machine's name asked, the server
  // connected to.
  QStringList PasosArranque() const {
    QStringList r;
    for (const QString& l : escena->contador.Llamadas()) {
      const QString tipo = ContadorFallos::Tipo(l);
      if (l == QStringLiteral("Crea ") + clases::kServidorSql ||
          l == QStringLiteral("Crea ") + clases::kLectorRegistro)
        r << l;
      else if (tipo == QStringLiteral("IniciaLote"))
        r << QStringLiteral("RegistraDLLs");
      else if (tipo == QStringLiteral("NombreEquipo"))
        r << QStringLiteral("VerificaNombreMaquina");
      else if (tipo == QStringLiteral("Connect"))
        r << QStringLiteral("VerificaNombreBasesDatos");
    }
    return r;
  }

  // The texts executed on `base`, in order.
  QStringList Ejecutados(const QString& base) const {
    QStringList r;
    for (const QString& e : escena->Ejecutados())
      if (e.startsWith(base + u'|')) r << e.mid(base.size() + 1);
    return r;
  }
  // Today's error log in the log folder of the run.
  QString LogErrores() const {
    return entorno.Texto(c.CarpetaLog + QStringLiteral("errLogFileBDAct2_9_6_1-20131008.txt"));
  }
  // One log entry as written at the fake clock's time.
  static QString Entrada(const QString& mensaje) {
    return QStringLiteral("08/10/2013|15:42:43|") + mensaje + QStringLiteral("\r\n");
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
