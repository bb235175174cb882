#include "console/actualizacion.h"

#include <QDateTime>

#include <functional>

#include "platform/errores.h"
#include "platform/fechas.h"
#include "platform/marcas_banco.h"
#include "platform/mayusculas.h"
#include "records/fecha_encriptada.h"
#include "records/log.h"
#include "registration/registra_dlls.h"
#include "scripts/ejecucion.h"
#include "scripts/ejecuta_script.h"
#include "settings/registros.h"
#include "settings/verificaciones.h"

namespace zefi {

namespace {

const QString kCarpetaActualizacion = QStringLiteral("Actualizacion ZEFI 2.9.6.1\\");

// Creates one of the window's two components; a failure is reported as the
// start-up reports it and ends the sequence.
template <class T>
bool CreaComponente(Contexto& c, const QString& clase, std::unique_ptr<T>& destino) {
  Resultado<std::unique_ptr<T>> objeto = c.catalogo.Crea<T>(clase);
  if (!objeto) {
    c.pantalla.MuestraSalir(true);
    c.pantalla.MuestraMensaje(objeto.fallo().descripcion, Icono::Informacion);
    return false;
  }
  destino = std::move(objeto).valor();
  return true;
}

QString NombreSelector(int16_t selector) {
  return selector == 1 ? QStringLiteral("uno") : QStringLiteral("dos");
}

// The run stopped for a stop from outside before its next batch: its one
// error-log line, the pointer back; no stamp, no box.
void Interrumpe(Contexto& c) {
  const Senal senal = c.parada->Pedida().value_or(Senal{});
  RegistraFallo(c, QStringLiteral("Error en Actualizar"),
                errores::Crea(errores::kInterrupcion, DetalleInterrupcion(c, senal)));
  c.pantalla.EstablecePuntero(Puntero::Normal);
  c.parada->Termina(true);
}

}  // namespace

QString DetalleInterrupcion(const Contexto& c, const Senal& senal) {
  const Contexto::LoteEnviado& u = c.UltimoLote;
  QString t = QStringLiteral("la actualizaci\u00f3n se detuvo por ") + senal.nombre;
  if (c.SelectorEnCurso != 0) {
    t += QStringLiteral(" en la base de datos ") + NombreSelector(c.SelectorEnCurso);
    if (u.selector == c.SelectorEnCurso && !u.base.isEmpty()) t += QStringLiteral(" (") + u.base + u')';
  }
  t += QStringLiteral(". ");
  if (u.base.isEmpty()) {
    t += QStringLiteral("No se hab\u00eda enviado ning\u00fan lote");
  } else {
    t += QStringLiteral("\u00daltimo lote enviado");
    if (u.selector != c.SelectorEnCurso) t += QStringLiteral(", a ") + u.base;
    t += u.linea > 0 ? QStringLiteral(": el que empieza en la l\u00ednea %1 de ").arg(u.linea) + u.origen
                     : QStringLiteral(": el script incluido ") + u.origen;
    if (!u.primeraLinea.isEmpty()) t += QStringLiteral(" (\"") + u.primeraLinea + QStringLiteral("\")");
    if (c.parada != nullptr && c.parada->Cancelada())
      t += QStringLiteral(", cancelado por una segunda se\u00f1al");
  }
  t += QStringLiteral(". ");
  if (c.IncluidosEnviados.isEmpty())
    return t + QStringLiteral(
                   "No se envi\u00f3 ning\u00fan lote m\u00e1s, no empez\u00f3 ning\u00fan script "
                   "incluido y no se guard\u00f3 la fecha encriptada.");
  return t + QStringLiteral("Scripts incluidos enviados: ") + c.IncluidosEnviados.join(QStringLiteral(", ")) +
         QStringLiteral(
             ". No se envi\u00f3 ning\u00fan lote m\u00e1s, no empez\u00f3 ning\u00fan otro script "
             "incluido y no se guard\u00f3 la fecha encriptada.");
}

ResultadoCarga Carga(Contexto& c) {
  c.HayError = false;
  c.ArranqueDetenido = QStringLiteral("componentes");
  // Before any of them runs in this process.
  AvisaServidoresCambiables(c);
  if (!CreaComponente(c, clases::kServidorSql, c.servidor)) return ResultadoCarga::FalloInesperado;
  if (!CreaComponente(c, clases::kLectorRegistro, c.lector)) return ResultadoCarga::FalloInesperado;

  banco::Marca("componentes");
  RegistraDLLs(c);
  banco::Marca("registro");
  c.ArranqueDetenido = QStringLiteral("equipo");
  if (!VerificaNombreMaquina(c)) return ResultadoCarga::Cerrar;
  banco::Marca("maquina");
  c.ArranqueDetenido = QStringLiteral("bases_datos");
  if (!VerificaNombreBasesDatos(c)) return ResultadoCarga::Cerrar;
  c.ArranqueDetenido.clear();

  c.pantalla.EstableceEstado(kTextoListo);
  // A flag raised by the registration or the checks must not reach the run's outcome.
  c.HayError = false;
  return ResultadoCarga::Lista;
}

bool IniciarPulsado(Contexto& c) {
  c.pantalla.EstableceEstado(kTextoActualizando);
  c.pantalla.ProcesaEventos();
  // "Salir" is still usable during the pass: leaving wins over a run that
  // has not begun.
  if (c.pantalla.CierrePedido()) return false;
  c.pantalla.HabilitaIniciar(false);
  Actualizar(c);
  return true;
}

void Actualizar(Contexto& c) {
  // A stop from outside during the run stops it before its next batch; the
  // server object is told from the stop's thread (see Parada::Empieza).
  if (c.parada != nullptr)
    c.parada->Empieza(
        [&c] {
          if (c.servidor) c.servidor->Detiene();
        },
        [&c] {
          if (c.servidor) c.servidor->Cancela();
        });
  auto termina = [&c] {
    if (c.parada != nullptr) c.parada->Termina(c.HayError);
  };
  auto falla = [&c, &termina](const Fallo& f) {
    RegistraFallo(c, QStringLiteral("Error en Actualizar"), f);
    termina();
  };

  c.pantalla.MuestraSalir(false);

  Resultado<QString> ejecutables = LeeValorRegistro(c, QStringLiteral("PathEjecutables"));
  if (!ejecutables) return falla(ejecutables.fallo());
  c.CarpetaLog = CarpetaLogDe(ejecutables.valor());

  const QString scriptDos = c.CarpetaScripts + kScriptDos;
  const QString scriptUno = c.CarpetaScripts + kScriptUno;

  c.pantalla.EstablecePuntero(Puntero::RelojArena);
  EjecutaScript(c, scriptDos, 2);
  if (!Omite(c)) EjecutaScript(c, scriptUno, 1);
  // The update did not run to its end: no stamp.
  if (c.Omitido) return Interrumpe(c);
  // Every batch was answered: a stop from here on undoes nothing, and the
  // stamp and the lines are written whatever comes.
  if (c.parada != nullptr) c.parada->Asienta();
  EncriptaFecha(c);
  termina();
  c.pantalla.EstablecePuntero(Puntero::Normal);

  c.pantalla.EstableceAvance(100);
  c.pantalla.EstableceEstado(kTextoCompletada);

  // After a stop no box waits for a click: what its dismissal writes is
  // written at once, and the program ends.
  const bool parada = c.parada != nullptr && c.parada->Pedida().has_value();
  auto caja = [&c, parada](const QString& texto, std::function<void()> alCerrar) {
    if (parada) {
      if (alCerrar) alCerrar();
      return;
    }
    if (c.parada == nullptr) {
      c.pantalla.MuestraMensaje(texto, Icono::Informacion, c.pantalla.Titulo());
      if (alCerrar) alCerrar();
      return;
    }
    // A stop that ends the program while the box waits writes it then.
    c.parada->PonPendiente(std::move(alCerrar));
    c.pantalla.MuestraMensaje(texto, Icono::Informacion, c.pantalla.Titulo());
    c.parada->EscribePendiente();
  };
  if (!c.HayError) {
    caja(QStringLiteral("Se actualiz\u00f3 la base de datos"), [&c] {
      // The time of the line is when the user acknowledged the box.
      const QDateTime ahora = c.entorno.Ahora();
      EscribeLog(c.entorno, c.bitacora, kLogExito, c.CarpetaLog,
                 QStringLiteral("Actualizaci\u00f3n de la base de datos realizada exitosamente el ") +
                     fechas::FechaCorta(ahora.date()) + u' ' + fechas::HoraCorta(ahora.time()));
    });
  } else {
    caja(QStringLiteral("Verificar el log de actualizaci\u00f3n\r\n"
                        "El archivo se gener\u00f3 en: ") +
             c.CarpetaLog + QStringLiteral("\r\nReporte al administrador del sistema"),
         {});
  }

  c.pantalla.HabilitaSalir(true);
  c.pantalla.MuestraSalir(true);
  c.pantalla.HabilitaIniciar(false);
}

void Descarga(Contexto& c) {
  if (c.servidor) {
    // After a failed machine check the object was never connected; DisConnect
    // then does nothing and reports no failure.
    Estado desconexion = c.servidor->DisConnect();
    if (!desconexion) c.pantalla.MuestraMensaje(desconexion.fallo().descripcion, Icono::Critico);
    // Released whatever the disconnect gave: the program is ending anyway.
    c.servidor.reset();
  }
  c.lector.reset();
}

QString CarpetaLogDe(const QString& pathEjecutables) {
  const QString mayusculas = MayusculasUnoAUno(pathEjecutables);
  // Position counted from 1, 0 when absent; keeps "ZEFI" and the character after it.
  const qsizetype p = mayusculas.indexOf(QStringLiteral("ZEFI")) + 1;
  return mayusculas.left(p + 4) + kCarpetaActualizacion;
}

}  // namespace zefi
