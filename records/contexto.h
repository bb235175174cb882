// The state that the window owns for its whole life and hands, by
// reference, to every operation. There are no globals.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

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

  // This computer's name, when the machine check found that it is not the
  // server of database two; empty otherwise. Read by the closing line.
  QString OtraMaquina;
};

}  // namespace zefi
