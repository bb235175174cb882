// The state that the window owns for its whole life and hands, by
// reference, to every operation. There are no globals.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/catalogo.h"
#include "platform/componentes.h"
#include "platform/entorno.h"
#include "platform/pantalla.h"
#include "platform/parada.h"
#include "records/log.h"

namespace zefi {

struct Contexto {
  Contexto(Entorno& e, Bitacora& b, const Catalogo& c, Pantalla& p)
      : entorno(e), bitacora(b), catalogo(c), pantalla(p) {}

  Entorno& entorno;
  Bitacora& bitacora;  // the program start's: what the logs took
  const Catalogo& catalogo;
  Pantalla& pantalla;

  std::unique_ptr<ServidorSql> servidor;   // created at load, released at unload
  std::unique_ptr<LectorRegistro> lector;  // created at load, released at unload

  bool HayError = false;
  QString CarpetaLog;      // empty until the update run sets it
  QString CarpetaScripts;  // set by RegistraDLLs
  // Component files and folders already told as open to others, this start.
  QStringList ComponentesAvisados;

  // Working fields of registry reads.
  QString ClaveRegistro;
  QString NombreValor;
  QStringList CamposServer;  // fields of the connection record read last

  // Filled by the machine check; nothing else reads them.
  QString ServidorDos;
  QString MaquinaServidor;

  // A stop from outside (a signal, a console event) during the update run;
  // none when null. The runners ask it before every batch.
  Parada* parada = nullptr;
  // For the line of such a stop: the database the run works on (its
  // selector), and the last text handed to the server: its database, where
  // it came from (the script file's Windows-form path, or the name of an
  // embedded text), the line where it starts and its first line.
  struct LoteEnviado {
    int16_t selector = 0;
    QString base;
    QString origen;
    int64_t linea = 0;
    QString primeraLinea;
  };
  int16_t SelectorEnCurso = 0;
  LoteEnviado UltimoLote;
  // The embedded texts handed to the server, "name (database)", in order.
  QStringList IncluidosEnviados;
  // Something the run would have sent was left unsent for a stop (a batch,
  // a fallback, database one's script), or the batch in progress was
  // cancelled: the update did not run to its end.
  bool Omitido = false;

  // What each database's runner did, for the unattended JSON: recorded by
  // the runners (scripts/), read once the run has ended.
  struct ResultadoBase {
    bool empezada = false;  // its runner started
    bool incluido = false;  // the embedded SQL ran (no file, or after `tolerado`)
    std::optional<int32_t> tolerado;  // the file's error after which the embedded SQL took over
    int lotes = 0;                    // texts handed to the server, file and embedded, the failing one included
    std::optional<int> loteFallido;   // the failure's batch, from 1, in its file or embedded sequence
    std::optional<int32_t> error;     // the number of the failure that was logged
  };
  ResultadoBase ResultadoDos;
  ResultadoBase ResultadoUno;
  ResultadoBase& ResultadoDe(int16_t selector) { return selector == 1 ? ResultadoUno : ResultadoDos; }

  // The start-up check that stopped it, named as --revisar names it
  // ("componentes", "equipo", "bases_datos"); empty when none did.
  QString ArranqueDetenido;

  // This computer's name, when the machine check found that it is not the
  // server of database two; empty otherwise. Read by the closing line.
  QString OtraMaquina;
};

}  // namespace zefi
