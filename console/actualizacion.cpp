#include "console/actualizacion.h"

#include <QDateTime>

#include "platform/fechas.h"
#include "platform/mayusculas.h"
#include "records/fecha_encriptada.h"
#include "records/log.h"
#include "registration/registra_dlls.h"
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

}  // namespace

ResultadoCarga Carga(Contexto& c) {
  c.HayError = false;
  if (!CreaComponente(c, clases::kServidorSql, c.servidor)) return ResultadoCarga::FalloInesperado;
  if (!CreaComponente(c, clases::kLectorRegistro, c.lector)) return ResultadoCarga::FalloInesperado;

  RegistraDLLs(c);
  if (!VerificaNombreMaquina(c)) return ResultadoCarga::Cerrar;
  if (!VerificaNombreBasesDatos(c)) return ResultadoCarga::Cerrar;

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
  auto falla = [&c](const Fallo& f) {
    c.HayError = true;
    EscribeLog(c.entorno, kLogError, c.CarpetaLog, f.MensajeLog(QStringLiteral("Error en Actualizar")));
  };

  c.pantalla.MuestraSalir(false);

  Resultado<QString> ejecutables = LeeValorRegistro(c, QStringLiteral("PathEjecutables"));
  if (!ejecutables) return falla(ejecutables.fallo());
  c.CarpetaLog = CarpetaLogDe(ejecutables.valor());

  const QString scriptDos = c.CarpetaScripts + kScriptDos;
  const QString scriptUno = c.CarpetaScripts + kScriptUno;

  c.pantalla.EstablecePuntero(Puntero::RelojArena);
  EjecutaScript(c, scriptDos, 2);
  EjecutaScript(c, scriptUno, 1);
  EncriptaFecha(c);
  c.pantalla.EstablecePuntero(Puntero::Normal);

  c.pantalla.EstableceAvance(100);
  c.pantalla.EstableceEstado(kTextoCompletada);

  const QString titulo = c.pantalla.Titulo();
  if (!c.HayError) {
    c.pantalla.MuestraMensaje(QStringLiteral("Se actualiz\u00f3 la base de datos"), Icono::Informacion,
                              titulo);
    // The time of the line is when the user acknowledged the box.
    const QDateTime ahora = c.entorno.Ahora();
    EscribeLog(c.entorno, kLogExito, c.CarpetaLog,
               QStringLiteral("Actualizaci\u00f3n de la base de datos realizada exitosamente el ") +
                   fechas::FechaCorta(ahora.date()) + u' ' + fechas::HoraCorta(ahora.time()));
  } else {
    c.pantalla.MuestraMensaje(QStringLiteral("Verificar el log de actualizaci\u00f3n\r\n"
                                             "El archivo se gener\u00f3 en: ") +
                                  c.CarpetaLog + QStringLiteral("\r\nReporte al administrador del sistema"),
                              Icono::Informacion, titulo);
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
