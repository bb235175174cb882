// ActualizaZEFI2_9_6_1: applies update 2.9.6.1 to the two ZEFI databases.
// Without options the program is its one window: it starts by loading it
// and ends when it unloads. The options (console/opciones.h) give help, the
// version, a check-only start and an unattended one; how it ended is the
// exit status and one line on standard error (console/desenlace.h), and,
// with --formato=json, JSON objects on standard output
// (console/formato_json.h).
//
// A start that would run (the window, --desatendido) takes the
// installation's lock first (platform/bloqueo.h): when another run holds it,
// nothing is done and the status is 75. It watches for stops from outside
// from its first line on (console/interrupcion.h).
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

#include "console/aplicada.h"
#include "console/consola.h"
#include "console/desatendido.h"
#include "console/desenlace.h"
#include "console/formato_json.h"
#include "console/frm_actualiza.h"
#include "console/interrupcion.h"
#include "console/opciones.h"
#include "console/proceso.h"
#include "console/revision.h"
#include "platform/ajustes.h"
#include "platform/bloqueo.h"
#include "platform/catalogo.h"
#include "platform/entorno.h"
#include "platform/marcas_banco.h"
#include "platform/senales.h"
#include "settings/fabricas.h"
#include "settings/registros.h"

namespace {

const QString kPrograma = QStringLiteral("ActualizaZEFI2_9_6_1");

// The window; in an unattended start a box is not waited for, its text is
// kept for the closing line.
class Ventana : public zefi::frmActualiza {
 public:
  Ventana(zefi::Entorno& entorno, zefi::Bitacora& bitacora, const zefi::Catalogo& catalogo, bool desatendida)
      : frmActualiza(entorno, bitacora, catalogo), desatendida_(desatendida) {}
  void MuestraMensaje(const QString& texto, zefi::Icono icono, const QString& titulo = {}) override {
    if (desatendida_)
      mensajes_ << texto;
    else
      frmActualiza::MuestraMensaje(texto, icono, titulo);
  }
  const QStringList& Mensajes() const { return mensajes_; }

 private:
  bool desatendida_;
  QStringList mensajes_;
};

// The unattended start played on the window: its buttons are clicked as a
// user would click them.
class VentanaDesatendida : public zefi::Desatendible {
 public:
  explicit VentanaDesatendida(Ventana& ventana) : ventana_(ventana) {}
  bool Carga() override {
    ventana_.Carga();
    return ventana_.isVisible() && ventana_.Lista();  // a check that failed closed it
  }
  void Inicia() override { Pulsa("cmdIniciar"); }
  void Sale() override {
    if (ventana_.isVisible()) ventana_.close();
  }

 private:
  void Pulsa(const char* boton) {
    if (auto* b = ventana_.findChild<QPushButton*>(QString::fromLatin1(boton))) b->click();
  }
  Ventana& ventana_;
};

// What this program start's logs took. It lives as long as the process: a
// stop's thread may read it as the program ends.
zefi::Bitacora& LaBitacora() {
  static zefi::Bitacora bitacora;
  return bitacora;
}

// --formato=json: besides the lines on standard error, one object per line
// on standard output (console/formato_json.h). Set once, before any thread.
bool enJson = false;

void Paso(const QString& nombre, const QString& resultado, const QString& texto, const QJsonObject& mas = {}) {
  if (enJson)
    zefi::consola::Escribe(stdout,
                           zefi::json::Renglon(QStringLiteral("paso"), nombre, resultado, texto, mas) + u'\n');
}

// What the last object tells of the run besides its status: the tool's
// version, the installation, the computer; null until the settings are
// read. A stop's closing line reads it from the watcher's thread.
std::mutex mDatosFin;
QJsonObject datosFin{{QStringLiteral("version"), zefi::kVersionActualizacion},
                     {QStringLiteral("instalacion"), QJsonValue::Null},
                     {QStringLiteral("equipo"), QJsonValue::Null}};

// Links resolved, as the logs' paths are; as given when it is not there.
QString RutaResuelta(const QString& ruta) {
  const QFileInfo info(ruta);
  const QString resuelta = info.canonicalFilePath();
  return resuelta.isEmpty() ? info.absoluteFilePath() : resuelta;
}

// The registry file's host path; where the system's own registry is read
// (no file), its key.
void AnotaInstalacion(const zefi::Ajustes& ajustes, zefi::Entorno& entorno) {
  const QString instalacion = ajustes.archivoRegistro.isEmpty()
                                  ? QStringLiteral("HKEY_LOCAL_MACHINE\\") + zefi::kClaveZefi
                                  : RutaResuelta(ajustes.archivoRegistro);
  const zefi::Resultado<QString> equipo = entorno.NombreEquipo();
  std::lock_guard<std::mutex> l(mDatosFin);
  datosFin[QStringLiteral("instalacion")] = instalacion;
  datosFin[QStringLiteral("equipo")] = equipo ? QJsonValue(equipo.valor()) : QJsonValue(QJsonValue::Null);
}

QString FinJson(int salida, const QStringList& logs, const QString& texto) {
  QJsonObject mas;
  {
    std::lock_guard<std::mutex> l(mDatosFin);
    mas = datosFin;
  }
  mas[QStringLiteral("hora")] = zefi::json::HoraUtc(QDateTime::currentDateTimeUtc());
  return zefi::json::Fin(salida, logs, texto, mas);
}

// The closing line, and in JSON the last object with the status and the
// logs written (none without `entorno`).
void EscribeCierre(const QString& linea, int salida, zefi::Entorno* entorno) {
  zefi::consola::Escribe(stderr, linea + u'\n');
  if (!enJson) return;
  QStringList logs;
  if (entorno != nullptr)
    for (const QString& ruta : LaBitacora().LogsEscritos()) logs << entorno->RutaAnfitrion(ruta);
  logs.removeDuplicates();
  zefi::consola::Escribe(stdout, FinJson(salida, logs, linea) + u'\n');
}

// The status is the run's as the logs tell it (an error that the start-up
// logged counts too).
int Termina(zefi::Desenlace desenlace, zefi::Entorno& entorno, const zefi::Catalogo& catalogo,
            const QStringList& mensajes, const zefi::Arranque& arranque) {
  desenlace = zefi::SegunLogs(desenlace, LaBitacora());
  const int salida = static_cast<int>(desenlace);
  EscribeCierre(zefi::LineaDesenlace(desenlace, LaBitacora(), entorno, mensajes,
                                     catalogo.CreacionesFallidas(), arranque),
                salida, &entorno);
  return salida;
}

// The one line of a start that stops on a setting it cannot work with, and
// its status.
int AvisaAjuste(const QString& descripcion) {
  const int salida = static_cast<int>(zefi::Desenlace::AjusteIncorrecto);
  EscribeCierre(
      kPrograma + QStringLiteral(": un ajuste no es v\u00e1lido, no se hizo nada (salida %1). ").arg(salida) +
          descripcion,
      salida, nullptr);
  return salida;
}

// A setting that the program cannot work with stops it before the window,
// the registration, the checks or any connection.
std::optional<int> AjusteIncorrecto(const zefi::Ajustes& ajustes) {
  const zefi::Estado valido = ajustes.Valida();
  if (valido) return std::nullopt;
  return AvisaAjuste(valido.fallo().descripcion);
}

// The installation's lock, or the status with which the start ends without
// doing anything: 75 when another run holds it, 77 when another user holds
// its name (in the window, the line is also shown in a box), 4 when it
// cannot be taken at all.
std::variant<std::unique_ptr<zefi::bloqueo::Cerrojo>, int> TomaBloqueo(const zefi::Ajustes& ajustes, bool caja,
                                                                     zefi::Entorno& entorno) {
  zefi::bloqueo::Toma toma = zefi::bloqueo::TomaInstalacion(ajustes);
  if (auto* cerrojo = std::get_if<std::unique_ptr<zefi::bloqueo::Cerrojo>>(&toma)) {
    Paso(QStringLiteral("bloqueo"), QStringLiteral("bien"),
         QStringLiteral("bloqueo de la instalaci\u00f3n tomado (") + zefi::bloqueo::Donde(ajustes) + u')');
    return std::move(*cerrojo);
  }
  if (const auto* fallo = std::get_if<zefi::Fallo>(&toma)) {
    Paso(QStringLiteral("bloqueo"), QStringLiteral("falla"), fallo->descripcion);
    return AvisaAjuste(fallo->descripcion);
  }
  const auto& ocupado = std::get<zefi::bloqueo::Ocupado>(toma);
  const zefi::Desenlace desenlace = ocupado.ajeno ? zefi::Desenlace::BloqueoAjeno : zefi::Desenlace::Ocupada;
  const QString frase = ocupado.ajeno ? zefi::FraseBloqueoAjeno(*ocupado.ajeno, zefi::bloqueo::Donde(ajustes))
                                      : zefi::FraseOcupada(ocupado.proceso);
  Paso(QStringLiteral("bloqueo"), ocupado.ajeno ? QStringLiteral("ajeno") : QStringLiteral("ocupada"), frase);
  const QString linea = zefi::LineaDesenlace(frase, static_cast<int>(desenlace), LaBitacora(), entorno);
  if (caja) {
    QMessageBox box(ocupado.ajeno ? QMessageBox::Critical : QMessageBox::Information, kPrograma, linea,
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  }
  EscribeCierre(linea, static_cast<int>(desenlace), &entorno);
  return static_cast<int>(desenlace);
}

void PasosDelDesenlace(zefi::Desenlace desenlace, bool interrumpida, const QStringList& mensajes,
                       const zefi::ResultadosCorrida* resultados);

// Until the program writes its own closing line, a stop from outside ends
// it with this one (see console/interrupcion.h). Without `entorno` (before
// the settings are known) it names no log: none was written yet. Once the
// run has ended, its record decides: the status is the run's, as the logs
// tell it, and the line says that the stop came after the work.
void PonLineaFinal(zefi::Interrupcion& interrupcion, zefi::Entorno* entorno,
                   zefi::PantallaConsola* pantalla = nullptr) {
  interrupcion.PonFinal([entorno, pantalla](const zefi::Senal& senal, zefi::Interrupcion::Momento momento,
                                            bool hayError) {
    zefi::MomentoParada m = zefi::MomentoParada::Antes;
    if (momento == zefi::Interrupcion::Momento::Corrida) m = zefi::MomentoParada::Corrida;
    if (momento == zefi::Interrupcion::Momento::Despues) m = zefi::MomentoParada::Despues;
    if (pantalla != nullptr) pantalla->Termina();
    const bool conError = hayError || LaBitacora().ErrorRegistrado();
    if (m == zefi::MomentoParada::Despues && entorno != nullptr) {
      const zefi::Desenlace desenlace = conError ? zefi::Desenlace::ConErrores : zefi::Desenlace::SinErrores;
      // The databases' steps are the main thread's, which this stop cuts short.
      PasosDelDesenlace(desenlace, false, {}, nullptr);
      zefi::Arranque arranque{.ventana = pantalla == nullptr, .otraMaquina = {}, .paradaTardia = senal.nombre};
      const int salida = static_cast<int>(desenlace);
      EscribeCierre(zefi::LineaDesenlace(desenlace, LaBitacora(), *entorno, {}, {}, arranque), salida, entorno);
      entorno->EsperaLotes(std::chrono::milliseconds(0));
      return salida;
    }
    const QString frase =
        zefi::FraseInterrumpida(senal, m, true, m == zefi::MomentoParada::Corrida, conError);
    const QString linea =
        entorno != nullptr
            ? zefi::LineaDesenlace(frase, senal.salida, LaBitacora(), *entorno)
            : kPrograma + QStringLiteral(": ") + frase +
                  QStringLiteral(" (salida %1). No se escribi\u00f3 ning\u00fan log.").arg(senal.salida);
    EscribeCierre(linea, senal.salida, entorno);
    // The registration batch ends with the program.
    if (entorno != nullptr) entorno->EsperaLotes(std::chrono::milliseconds(0));
    return senal.salida;
  });
}

// In JSON, each database's step, from what its runner recorded.
void PasosDeBases(const zefi::ResultadosCorrida& resultados, bool interrumpida) {
  const bool unoEmpezada = resultados.uno.empezada;
  for (const bool uno : {false, true}) {
    const auto& r = uno ? resultados.uno : resultados.dos;
    // A stop came while this database's runner was the last one started.
    const bool enCurso = interrumpida && (uno || !unoEmpezada);
    const zefi::json::PasoBase p =
        zefi::json::DeBase(uno ? QStringLiteral("uno") : QStringLiteral("dos"), r, enCurso);
    Paso(uno ? QStringLiteral("base_uno") : QStringLiteral("base_dos"), p.resultado, p.texto, p.campos);
  }
}

// In JSON, the start-up's and the run's steps as the run ended.
void PasosDelDesenlace(zefi::Desenlace desenlace, bool interrumpida, const QStringList& mensajes,
                       const zefi::ResultadosCorrida* resultados) {
  if (!enJson) return;
  QStringList dichos;
  for (QString m : mensajes) dichos << m.replace(QLatin1String("\r\n"), QLatin1String(" / "));
  const QString dicho = dichos.join(QStringLiteral(" / "));
  const bool corrio =
      interrumpida || desenlace == zefi::Desenlace::SinErrores || desenlace == zefi::Desenlace::ConErrores;
  if (!corrio) {
    Paso(QStringLiteral("arranque"), QStringLiteral("falla"),
         dicho.isEmpty() ? QStringLiteral("el arranque se detuvo antes de quedar listo") : dicho,
         {{QStringLiteral("fallo"), resultados == nullptr || resultados->arranqueDetenido.isEmpty()
                                        ? QJsonValue(QJsonValue::Null)
                                        : QJsonValue(resultados->arranqueDetenido)}});
    return;
  }
  Paso(QStringLiteral("arranque"), QStringLiteral("bien"), QStringLiteral("el arranque qued\u00f3 listo"));
  if (resultados != nullptr) PasosDeBases(*resultados, interrumpida);
  if (interrumpida) {
    Paso(QStringLiteral("actualizacion"), QStringLiteral("interrumpida"),
         QStringLiteral("la actualizaci\u00f3n se interrumpi\u00f3, vea el log de errores"));
    return;
  }
  const bool errores = zefi::SegunLogs(desenlace, LaBitacora()) == zefi::Desenlace::ConErrores;
  Paso(QStringLiteral("actualizacion"), errores ? QStringLiteral("errores") : QStringLiteral("bien"),
       !dicho.isEmpty() ? dicho
       : errores ? QStringLiteral("la actualizaci\u00f3n termin\u00f3 con errores, vea el log de errores")
                 : QStringLiteral("la actualizaci\u00f3n termin\u00f3 sin errores"));
}

// How the program ends: its closing line and status, or, when a stop from
// outside stopped the run, the stop's line and the stop's own end. A stop
// that came once every batch had been answered undid nothing: the run's
// status, and the line says it came.
int Termina(zefi::Interrupcion& interrupcion, zefi::Desenlace desenlace, zefi::Entorno& entorno,
            const zefi::Catalogo& catalogo, const QStringList& mensajes, zefi::Arranque arranque,
            std::unique_ptr<zefi::bloqueo::Cerrojo>& cerrojo, const zefi::ResultadosCorrida& resultados) {
  interrupcion.Cierra();
  // The registration batch ends inside the lock, so that the next run's
  // never overlaps it; a stopped run ends it at once.
  entorno.EsperaLotes(interrupcion.Pedida() ? std::chrono::milliseconds(0) : zefi::Entorno::kEsperaLotes);
  cerrojo.reset();  // the unload is over
  const std::optional<zefi::Senal> senal = interrupcion.Pedida();
  if (senal && interrupcion.Completa()) arranque.paradaTardia = senal->nombre;
  PasosDelDesenlace(desenlace, senal && !interrupcion.Completa(), mensajes, &resultados);
  if (senal && !interrupcion.Completa()) {
    const QString frase =
        zefi::FraseInterrumpida(*senal, zefi::MomentoParada::Corrida, interrupcion.Cancelada());
    EscribeCierre(zefi::LineaDesenlace(frase, senal->salida, LaBitacora(), entorno, mensajes,
                                       catalogo.CreacionesFallidas(), arranque),
                  senal->salida, &entorno);
    zefi::senales::TerminaPor(*senal);
  }
  return Termina(desenlace, entorno, catalogo, mensajes, arranque);
}

int CorreVentana(int argc, char** argv, bool desatendida, zefi::Interrupcion& interrupcion) {
  QApplication aplicacion(argc, argv);
  QApplication::setApplicationName(kPrograma);
  QApplication::setQuitOnLastWindowClosed(true);
  zefi::banco::Marca("aplicacion");

  const zefi::Ajustes ajustes = zefi::Ajustes::DelEntorno();
  zefi::Entorno& entorno = zefi::Entorno::PorDefecto();
  AnotaInstalacion(ajustes, entorno);
  if (const auto salida = AjusteIncorrecto(ajustes)) return *salida;
  auto bloqueo = TomaBloqueo(ajustes, !desatendida, entorno);
  if (const int* salida = std::get_if<int>(&bloqueo)) return *salida;
  auto& cerrojo = std::get<std::unique_ptr<zefi::bloqueo::Cerrojo>>(bloqueo);
  const zefi::Catalogo catalogo = zefi::CatalogoReal(ajustes);
  zefi::banco::Marca("ajustes");
  interrupcion.PonPlazo(std::chrono::seconds(ajustes.segundosParada));
  Ventana ventana(entorno, LaBitacora(), catalogo, desatendida);
  ventana.contexto().parada = &interrupcion;
  PonLineaFinal(interrupcion, &entorno);
  ventana.Muestra();
  zefi::banco::Marca("ventana");
  // The start-up runs once the event loop is up, so that closing the window
  // from it ends the loop.
  QTimer::singleShot(0, &ventana, [&ventana, desatendida] {
    if (!desatendida) {
      ventana.Carga();
      return;
    }
    VentanaDesatendida d(ventana);
    zefi::Desatiende(d);
  });
  aplicacion.exec();
  const int salida =
      Termina(interrupcion, ventana.ComoTermino(), entorno, catalogo, ventana.Mensajes(),
              {.ventana = true, .otraMaquina = ventana.contexto().OtraMaquina, .paradaTardia = {}}, cerrojo,
              zefi::ResultadosCorrida::De(ventana.contexto()));
  // The window shows no standard error: a log that went elsewhere is told
  // in a box of its own, once the lock is released and the line written.
  if (const QString desvios = zefi::FraseDesvios(entorno); !desatendida && !desvios.isEmpty()) {
    QMessageBox box(QMessageBox::Warning, kPrograma, desvios, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  }
  return salida;
}

int CorreSinVentana(int argc, char** argv, zefi::Interrupcion& interrupcion) {
  QCoreApplication aplicacion(argc, argv);
  const zefi::Ajustes ajustes = zefi::Ajustes::DelEntorno();
  zefi::Entorno& entorno = zefi::Entorno::PorDefecto();
  AnotaInstalacion(ajustes, entorno);
  if (const auto salida = AjusteIncorrecto(ajustes)) return *salida;
  auto bloqueo = TomaBloqueo(ajustes, false, entorno);
  if (const int* salida = std::get_if<int>(&bloqueo)) return *salida;
  auto& cerrojo = std::get<std::unique_ptr<zefi::bloqueo::Cerrojo>>(bloqueo);
  const zefi::Catalogo catalogo = zefi::CatalogoReal(ajustes);
  interrupcion.PonPlazo(std::chrono::seconds(ajustes.segundosParada));
  zefi::PantallaConsola pantalla(stderr, zefi::consola::EsTerminal(stderr));
  PonLineaFinal(interrupcion, &entorno, &pantalla);
  zefi::Arranque arranque{.ventana = false, .otraMaquina = {}, .paradaTardia = {}};
  zefi::ResultadosCorrida resultados;
  const zefi::Desenlace desenlace = zefi::CorreDesatendido(entorno, LaBitacora(), catalogo, pantalla, &interrupcion,
                                                           &arranque.otraMaquina, &resultados);
  return Termina(interrupcion, desenlace, entorno, catalogo, pantalla.Mensajes(), arranque, cerrojo, resultados);
}

// The starts that run: stops from outside are watched from here on, before
// Qt or the driver start threads of their own (they inherit what the
// watcher needs), and the program never returns while one can still reach
// what it uses.
int Corre(int argc, char** argv, zefi::Modo modo) {
  // Lives as long as the process: the watcher may still call it while the
  // program ends.
  auto* interrupcion = new zefi::Interrupcion;
  PonLineaFinal(*interrupcion, nullptr);
  zefi::senales::Vigila([interrupcion](const zefi::Senal& senal) { interrupcion->Llega(senal); });
  int salida = 0;
  // The display is tried before any Qt GUI object exists: one that cannot
  // be opened is no display, and the run goes on without a window.
  if (modo == zefi::Modo::Desatendido && !zefi::consola::HayPantalla())
    salida = CorreSinVentana(argc, argv, *interrupcion);
  else
    salida = CorreVentana(argc, argv, modo == zefi::Modo::Desatendido, *interrupcion);
  interrupcion->Cierra();
  return salida;
}

// A system DLL, or a function of one, missing at a call that nothing checked
// first: the process ends right after this line (consola::LimitaCargas).
int FaltaSistema(const zefi::Fallo& fallo) {
  const int salida = static_cast<int>(zefi::Desenlace::FaltaSistema);
  QString linea = kPrograma + QStringLiteral(": ") + zefi::FraseFaltaSistema() +
                  QStringLiteral(" (salida %1). ").arg(salida) + fallo.descripcion;
  if (!fallo.causa.isEmpty()) linea += QStringLiteral(" (") + fallo.causa + u')';
  EscribeCierre(linea + u'.', salida, nullptr);
  return salida;
}

}  // namespace

int main(int argc, char** argv) {
  zefi::consola::LimitaCargas(FaltaSistema);
  zefi::proceso::Prepara();
  zefi::banco::Marca("main");
  const zefi::Opciones opciones = zefi::LeeOpciones(zefi::consola::Argumentos(argc, argv));
  enJson = opciones.formato == zefi::Formato::Json;
  // Only a start that writes to the console reaches it; the window does not.
  if (opciones.modo != zefi::Modo::Ventana) zefi::consola::Prepara();
  switch (opciones.modo) {
    case zefi::Modo::Ayuda:
      zefi::consola::Escribe(stdout, zefi::TextoAyuda());
      return 0;
    case zefi::Modo::Version:
      zefi::consola::Escribe(stdout, zefi::TextoVersion());
      return 0;
    case zefi::Modo::Error:
      zefi::consola::Escribe(stderr, kPrograma + QStringLiteral(": ") + opciones.error + QStringLiteral(". Vea ") +
                                         kPrograma + QStringLiteral(" --help.\n"));
      return zefi::kSalidaUso;
    case zefi::Modo::Revisar: {
      QCoreApplication aplicacion(argc, argv);
      const zefi::Ajustes ajustes = zefi::Ajustes::DelEntorno();
      AnotaInstalacion(ajustes, zefi::Entorno::PorDefecto());
      if (const auto salida = AjusteIncorrecto(ajustes)) return *salida;
      const zefi::Catalogo catalogo = zefi::CatalogoReal(ajustes);
      return zefi::Revisa(
          zefi::Entorno::PorDefecto(), catalogo, ajustes,
          std::function<void(const zefi::RenglonRevision&)>([](const zefi::RenglonRevision& r) {
            if (!enJson)
              zefi::consola::Escribe(stdout, r.Texto() + u'\n');
            else if (r.nombre == QLatin1String("fin"))
              zefi::consola::Escribe(stdout, FinJson(r.salida, {}, r.texto) + u'\n');
            else
              zefi::consola::Escribe(
                  stdout, zefi::json::Renglon(QStringLiteral("revision"), r.nombre,
                                              zefi::json::ResultadoRevision(r.resultado), r.texto,
                                              r.aplicada ? zefi::json::DeAplicada(*r.aplicada) : QJsonObject()) +
                              u'\n');
          }));
    }
    case zefi::Modo::Desatendido:
      return Corre(argc, argv, zefi::Modo::Desatendido);
    case zefi::Modo::Ventana:
      break;
  }
  if (!zefi::consola::HayPantalla()) {
    zefi::consola::Escribe(
        stderr, kPrograma + QStringLiteral(": no hay pantalla (") + zefi::consola::SinPantalla() +
                    QStringLiteral(") para abrir la ventana; para actualizar sin ventana use --desatendido, y para "
                                   "revisar la instalaci\u00f3n sin cambiar nada, --revisar (vea --help).\n"));
    return 2;
  }
  return Corre(argc, argv, zefi::Modo::Ventana);
}
