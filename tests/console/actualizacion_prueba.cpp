// The start-up sequence, the update run and the unload, on Mundo: the window
// is PantallaFalsa, the host EntornoMemoria and the components come from
// CatalogoFalso. The operations they call are the real ones.
#include <gtest/gtest.h>

#include <QDateTime>

#include "console/actualizacion.h"
#include "console/desenlace.h"
#include "fakes/impresion.h"
#include "fakes/mundo.h"
#include "platform/errores.h"
#include "records/log.h"

namespace zefi {
namespace {

using pruebas::Mundo;
using pruebas::PantallaFalsa;

// Within one source file, constants like these are initialised from top to bottom, so this one has
// to stay above the log paths that are built from it. Moved below them, it would still be empty
// when they are joined.
const QString kCarpetaLog = Mundo::kCarpetaLog;

const QString kTitulo = QStringLiteral("Actualizacion 2.9.6.1 Correciones a Programas Preaprobados");
// The stamp in the name is the date of Mundo's clock as yyyyMMdd, so 08/10/2013 (day first) gives
// 20131008. Inside this namespace the plain name kLogExito means this path. The kind of log that
// EscribeLog takes has the same name one level up and must be written zefi::kLogExito.
const QString kLogExito = kCarpetaLog + QStringLiteral("LogFileBDAct2_9_6_1-20131008.txt");
const QString kLogErrorRun = kCarpetaLog + QStringLiteral("errLogFileBDAct2_9_6_1-20131008.txt");
const QString kLogErrorCarga =
    QStringLiteral("errLogFileBDAct2_9_6_1-20131008.txt");  // CarpetaLog still empty
const QString kExito = QStringLiteral("Se actualiz\u00f3 la base de datos");
// The folder is spelled out here and not joined from kCarpetaLog, so a change to the log folder
// must be made in both places.
const QString kVerificar = QStringLiteral(
    "Verificar el log de actualizaci\u00f3n\r\nEl archivo se gener\u00f3 en: C:\\ZEFI\\Actualizacion ZEFI "
    "2.9.6.1\\\r\nReporte al administrador del sistema");

// Deriving from Mundo lets the test bodies use c, pantalla, escena and entorno directly, and
// GoogleTest builds a fresh fixture for each test. Tests that loop over a table make their own
// Mundo t for each case instead, so that what one case breaks or writes does not reach the next.
class Actualizacion : public ::testing::Test, protected Mundo {
 protected:
  Actualizacion() { ListoParaArrancar(); }
};

// ASSERT_EQ needs a function that returns void, which is why this is a helper without a result. A
// failed assertion leaves only this function: the calling test is marked as failed but goes on
// running.
void CargaLista(Mundo& m) { ASSERT_EQ(Carga(m.c), ResultadoCarga::Lista); }

// --- Start-up ---------------------------------------------------------------

TEST_F(Actualizacion, CargaSigueElOrdenYQuedaLista) {
  // PasosArranque is compared as a whole list, so an added, lost or swapped step fails the test.
  // The order matters: both objects exist before the DLLs are registered, and the machine name is
  // checked before the database names.
  EXPECT_EQ(Carga(c), ResultadoCarga::Lista);
  EXPECT_EQ(PasosArranque(),
            (QStringList{"Crea SQLDMO.SQLServer", "Crea Funciones_ZEFI.cls_Registry", "RegistraDLLs",
                         "VerificaNombreMaquina", "VerificaNombreBasesDatos"}));
  EXPECT_EQ(pantalla.estado, QStringLiteral("De click en Iniciar para actualizar de la base de datos"));
  EXPECT_TRUE(pantalla.iniciarHabilitado);
  EXPECT_TRUE(pantalla.salirHabilitado);
  EXPECT_TRUE(pantalla.salirVisible);
  EXPECT_EQ(pantalla.avance, 0);
  EXPECT_TRUE(pantalla.mensajes.empty());
  EXPECT_FALSE(c.HayError);
  EXPECT_TRUE(escena->conectado);
  EXPECT_EQ(c.CarpetaScripts, QStringLiteral("C:\\"));
  // The load sets CarpetaScripts but leaves CarpetaLog empty until the run starts. An error logged
  // during start-up therefore goes to a bare file name without a folder, which is kLogErrorCarga,
  // and one logged later in the run goes to kLogErrorRun.
  EXPECT_TRUE(c.CarpetaLog.isEmpty());
}

// The in-process server files that the registry names, and their folders,
// are told before any object is created, one error-log line each; the six
// DLLs, later, do not repeat one of them. The start-up goes on.
TEST_F(Actualizacion, ServidoresQueOtrosPuedenCambiarSeDicenAntesDeCrearlos) {
  // Two files in two folders are offered, but just HERRAMIENTAS.dll and its own folder are given
  // other users who can change them. cifrado.dll and its folder have none, so two lines are
  // expected and not four.
  const QString componentes = QStringLiteral("C:\\ZEFI\\EJECUTABLES\\Componentes");
  catalogo.PonArchivosServidores([&] {
    return QStringList{componentes + QStringLiteral("\\HERRAMIENTAS.dll"),
                       QStringLiteral("C:\\Windows\\SysWOW64\\cifrado.dll")};
  });
  entorno.PonOtrosQuePuedenCambiar(componentes + QStringLiteral("\\HERRAMIENTAS.dll"),
                                   {QStringLiteral("Todos")});
  entorno.PonOtrosQuePuedenCambiar(componentes, {QStringLiteral("Usuarios autentificados")});
  EXPECT_EQ(Carga(c), ResultadoCarga::Lista);
  EXPECT_FALSE(c.HayError);
  // A warning marks the log as having an entry but does not raise HayError. The two flags are
  // separate: the start-up can end ready and without error and still have written to the error
  // log.
  EXPECT_TRUE(bitacora.ErrorRegistrado());
  const QStringList lineas = LineasLog();
  ASSERT_EQ(lineas.size(), 2) << lineas.join(u'\n').toStdString();
  EXPECT_TRUE(lineas[0].endsWith(QStringLiteral("Aviso: el componente ") + componentes +
                                 QStringLiteral("\\HERRAMIENTAS.dll lo pueden cambiar, adem\u00e1s de los "
                                                "administradores, Todos; se usa igual, como administrador. "
                                                "LEAME.txt dice c\u00f3mo cerrarlo.")))
      << lineas[0].toStdString();
  // The space after the folder name makes sure that the line is about the folder itself. Without
  // it, a line about a file inside that folder would match too, because its path begins the same
  // way.
  EXPECT_TRUE(lineas[1].contains(QStringLiteral("Aviso: en la carpeta ") + componentes + u' '));
  const QStringList llamadas = escena->contador.Llamadas();
  qsizetype creacion = llamadas.indexOf(QStringLiteral("Crea ") + clases::kServidorSql);
  qsizetype aviso = -1;
  for (qsizetype i = 0; i < llamadas.size() && aviso < 0; ++i)
    if (llamadas[i].startsWith(QStringLiteral("AgregaArchivo "))) aviso = i;
  // Both searches give -1 when they find nothing. Without the two checks against 0, a log that was
  // never written (-1) would count as earlier than the creation and the last comparison would pass
  // for the wrong reason.
  ASSERT_GE(creacion, 0);
  EXPECT_GE(aviso, 0);
  EXPECT_LT(aviso, creacion);
}

// Three ways to fail a check, each ending in Cerrar. conecta tells whether the start-up got as far
// as the database check: on another machine it stops before it, while a refused login and an
// absent database both show up in it. mensajes is the number of boxes, and only the absent
// database shows one.
TEST_F(Actualizacion, UnaVerificacionFalsaCierraSinTextoListo) {
  struct Caso {
    const char* nombre;
    std::function<void(Mundo&)> prepara;
    bool conecta;
    size_t mensajes;
  };
  const std::vector<Caso> casos = {
      {"otra maquina", [](Mundo& t) { t.entorno.PonNombreEquipo(QStringLiteral("OTRA")); }, false, 0},
      {"falta la base dos", [](Mundo& t) { t.escena->basesDatos.remove(Mundo::kBaseDos); }, true, 1},
      {"clave incorrecta",
       [](Mundo& t) {
         t.escena->falloConexion = Fallo{18456, QStringLiteral("Login failed")};
       },
       true, 0},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    Mundo t;
    t.ListoParaArrancar();
    caso.prepara(t);
    EXPECT_EQ(Carga(t.c), ResultadoCarga::Cerrar);
    // The ready text is set only when the checks pass, so a start-up that closes still shows the
    // text it began with.
    EXPECT_EQ(t.pantalla.estado, kTextoActualizando);
    EXPECT_EQ(t.pantalla.mensajes.size(), caso.mensajes);
    EXPECT_EQ(t.PasosArranque().contains(QStringLiteral("VerificaNombreBasesDatos")), caso.conecta);

    // The unload still disconnects (a no-op on a never-connected object) and releases both.
    Descarga(t.c);
    EXPECT_EQ(t.escena->llamadasServidor.last(), QStringLiteral("DisConnect"));
    // The count has not moved since the load, so disconnecting added no box of its own, even in
    // the case that never connected.
    EXPECT_EQ(t.pantalla.mensajes.size(), caso.mensajes);
    EXPECT_FALSE(t.c.servidor);
    EXPECT_FALSE(t.c.lector);
  }
}

// The two classes stop the load at different points. Without the SQL server nothing has been
// created yet; without the registry reader the server object already exists, and Descarga has to
// release it. Both must cope with the null pointers that are left.
TEST_F(Actualizacion, FalloDeCreacionMuestraSalirYDetieneLaCarga) {
  for (const QString& clase : {clases::kServidorSql, clases::kLectorRegistro}) {
    SCOPED_TRACE(clase.toStdString());
    Mundo t;
    t.ListoParaArrancar();
    t.catalogo.Quita(clase);
    t.pantalla.salirVisible = false;  // so the test sees the sequence show it

    EXPECT_EQ(Carga(t.c), ResultadoCarga::FalloInesperado);
    ASSERT_EQ(t.pantalla.mensajes.size(), 1u);
    EXPECT_EQ(t.pantalla.mensajes[0].texto, errores::Crea(errores::kNoSePuedeCrearObjeto, clase).descripcion);
    EXPECT_EQ(t.pantalla.mensajes[0].icono, Icono::Informacion);
    EXPECT_TRUE(t.pantalla.mensajes[0].titulo.isEmpty());
    EXPECT_TRUE(t.pantalla.salirVisible);
    // The exit button has to be showing before the box goes up. indexOf gives -1 for an event that
    // never came, which would also pass as smaller, so this check relies on the one for
    // salirVisible just above it.
    EXPECT_LT(t.pantalla.eventos.indexOf(QStringLiteral("Salir visible")),
              t.pantalla.eventos.indexOf(QStringLiteral("Mensaje ") + t.pantalla.mensajes[0].texto));
    EXPECT_EQ(t.pantalla.estado, kTextoActualizando);
    EXPECT_TRUE(t.pantalla.iniciarHabilitado);
    // No registration, no check, nothing written.
    EXPECT_FALSE(t.PasosArranque().contains(QStringLiteral("RegistraDLLs")));
    EXPECT_FALSE(t.PasosArranque().contains(QStringLiteral("VerificaNombreMaquina")));
    // A failed creation while loading is told in the box and leaves no log file behind.
    EXPECT_TRUE(t.entorno.Archivos().isEmpty());
    EXPECT_FALSE(t.c.lector);

    Descarga(t.c);  // releases whatever was created
    EXPECT_FALSE(t.c.servidor);
  }
}

// A host's factory says why it could not create the object: the box keeps
// its usual text, the error log line and the closing line carry the cause.
TEST(CausaDeCreacion, VaAlLogYALaLineaDeDesenlaceNoALaCaja) {
  const QString causa = QStringLiteral("HRESULT 0x80040154, la clase no est\u00e1 registrada");
  // The failure does not name a class, yet the texts expected below end with the class that was
  // asked for. That lets one lambda serve for both the registry reader and the cipher.
  auto falla = [causa]() -> Resultado<std::unique_ptr<Componente>> {
    Fallo f = errores::Crea(errores::kNoSePuedeCrearObjeto);
    f.causa = causa;
    return f;
  };

  Mundo carga;
  carga.ListoParaArrancar();
  carga.catalogo.RegistraConCausa(clases::kLectorRegistro, falla);
  EXPECT_EQ(Carga(carga.c), ResultadoCarga::FalloInesperado);
  ASSERT_EQ(carga.pantalla.mensajes.size(), 1u);
  EXPECT_EQ(carga.pantalla.mensajes[0].texto,
            QStringLiteral("El componente ActiveX no puede crear el objeto: Funciones_ZEFI.cls_Registry"));
  // This failure wrote no log, so the closing line is where the cause can be read. It takes it
  // from CreacionesFallidas, placed between the exit code and the sentence about the logs.
  EXPECT_EQ(LineaDesenlace(Desenlace::NoLista, carga.bitacora, carga.entorno, {},
                           carga.catalogo.CreacionesFallidas()),
            QStringLiteral("ActualizaZEFI2_9_6_1: la ventana se cerr\u00f3 antes de quedar lista, no se "
                           "actualiz\u00f3 nada (salida 2). No se pudo crear Funciones_ZEFI.cls_Registry: ") +
                causa + QStringLiteral(". No se escribi\u00f3 ning\u00fan log."));

  // The cipher fails at the check and again at the date stamp: one line each
  // in the log, the class once in the closing line.
  Mundo corrida;
  corrida.ListoParaArrancar();
  corrida.catalogo.RegistraConCausa(clases::kCifrador, falla);
  // Unlike the reader, a cipher that cannot be created makes a check fail: the result is Cerrar,
  // and the cause goes to the error log in brackets after the description.
  EXPECT_EQ(Carga(corrida.c), ResultadoCarga::Cerrar);
  const QStringList lineas = corrida.LineasLog();
  ASSERT_EQ(lineas.size(), 1);
  EXPECT_TRUE(lineas[0].endsWith(
      QStringLiteral(
          "Descripci\u00f3n del error: El componente ActiveX no puede crear el objeto: SEGURIDAD.CCrypto (") +
      causa + u')'))
      << lineas[0].toStdString();
  // A second request by hand plays the part of the date stamp. It fails again, but the list keeps
  // a single entry for the class.
  EXPECT_FALSE(corrida.catalogo.Crea<Cifrador>(clases::kCifrador).ok());
  EXPECT_EQ(corrida.catalogo.CreacionesFallidas(),
            QStringList{QStringLiteral("SEGURIDAD.CCrypto: ") + causa});
}

// --- Update run ---------------------------------------------------------------

TEST_F(Actualizacion, CorridaExitosaRecorreLosEstadosYEscribeElExitoTrasLaCaja) {
  // A registration failure while loading raises HayError; the ready state clears it.
  entorno.FallaEn(QStringLiteral("IniciaLote"), errores::Crea(errores::kPermisoDenegado), 1);
  CargaLista(*this);
  ASSERT_TRUE(entorno.Archivo(kLogErrorCarga).has_value());
  EXPECT_FALSE(c.HayError);
  // Drops the events of the load, so that the list compared below begins with the click on
  // Iniciar.
  pantalla.eventos.clear();

  // It starts as true so that the check below also fails if the box never appears and the callback
  // never runs.
  bool logAlMostrar = true;
  pantalla.alMostrarMensaje = [&](const PantallaFalsa::Mensaje&) {
    logAlMostrar = entorno.Archivo(kLogExito).has_value();
    // The clock moves from 15:42:43 to 15:50:13 while the box is open. The success line must carry
    // 15:50:13 twice, in its prefix and in its text, which shows that the time is read after the
    // box is closed.
    entorno.PonAhora(QDateTime(QDate(2013, 10, 8), QTime(15, 50, 13)));  // the user takes a while
  };
  EXPECT_TRUE(IniciarPulsado(c));

  // The whole list is compared, so the order is fixed: events are let through before the buttons
  // are disabled and hidden, and the exit button comes back only after the box.
  EXPECT_EQ(pantalla.eventos,
            (QStringList{"Estado Actualizando la Base de Datos . . .", "ProcesaEventos",
                         "Iniciar deshabilitado", "Salir oculto", "Puntero reloj", "Puntero normal",
                         "Avance 100", QStringLiteral("Estado Completada la Actualizaci\u00f3n"),
                         "Mensaje " + kExito, "Salir habilitado", "Salir visible", "Iniciar deshabilitado"}));
  ASSERT_EQ(pantalla.mensajes.size(), 1u);
  EXPECT_EQ(pantalla.mensajes[0].icono, Icono::Informacion);
  EXPECT_EQ(pantalla.mensajes[0].titulo, kTitulo);
  EXPECT_EQ(c.CarpetaLog, kCarpetaLog);

  EXPECT_FALSE(logAlMostrar);
  EXPECT_EQ(
      entorno.Texto(kLogExito),
      QStringLiteral("08/10/2013|15:50:13|Actualizaci\u00f3n de la base de datos realizada exitosamente el "
                     "08/10/2013 15:50:13\r\n"));
  // The failure planted in the load went to the name without a folder. No error log in the run's
  // own folder shows that it was not carried over into this run.
  EXPECT_FALSE(entorno.Archivo(kLogErrorRun).has_value());

  // Both databases, two first, and the stamp.
  const QStringList ejecutados = escena->Ejecutados();
  ASSERT_FALSE(ejecutados.isEmpty());
  EXPECT_TRUE(ejecutados.first().startsWith(Mundo::kBaseDos + u'|'));
  EXPECT_TRUE(ejecutados.last().startsWith(Mundo::kBaseUno + u'|'));
  ASSERT_EQ(escena->escrituras.size(), 1u);
  EXPECT_EQ(escena->escrituras[0].first, QStringLiteral("ZEFI\\FechaEncript"));
}

TEST_F(Actualizacion, CorridaConFalloApuntaAlLogYNoEscribeExito) {
  struct Caso {
    const char* nombre;
    std::function<void(Mundo&)> prepara;
  };
  const std::vector<Caso> casos = {
      {"lote de la base dos",
       [](Mundo& t) {
         // The GO lines split the script into three batches, and the second one fails with error
         // 208.
         t.entorno.PonTexto(Mundo::kRutaScriptDos,
                            QStringLiteral("SELECT 1\r\nGO\r\nSELECT falla\r\nGO\r\nSELECT 3\r\n"));
         t.escena->fallosLote.emplace_back(QStringLiteral("SELECT falla"),
                                           Fallo{208, QStringLiteral("Invalid object")});
       }},
      {"fecha encriptada",
       [](Mundo& t) {
         t.escena->falloEscritura = Fallo{5002, QStringLiteral("sin acceso")};
       }},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    Mundo t;
    t.ListoParaArrancar();
    CargaLista(t);
    // The fault is planted after the load, so that the start-up ends ready and HayError can come
    // only from the run.
    caso.prepara(t);
    IniciarPulsado(t.c);

    EXPECT_TRUE(t.c.HayError);
    ASSERT_EQ(t.pantalla.mensajes.size(), 1u);
    EXPECT_EQ(t.pantalla.mensajes[0].texto, kVerificar);
    EXPECT_EQ(t.pantalla.mensajes[0].icono, Icono::Informacion);
    EXPECT_EQ(t.pantalla.mensajes[0].titulo, kTitulo);
    EXPECT_FALSE(t.entorno.Archivo(kLogExito).has_value());
    EXPECT_TRUE(t.entorno.Archivo(kLogErrorRun).has_value());
    // The run went on to database one and the stamp, and ended in its finished state.
    EXPECT_TRUE(t.escena->Ejecutados().last().startsWith(Mundo::kBaseUno + u'|'));
    EXPECT_EQ(t.pantalla.avance, 100);
    EXPECT_EQ(t.pantalla.estado, kTextoCompletada);
    EXPECT_EQ(t.pantalla.puntero, Puntero::Normal);
    EXPECT_TRUE(t.pantalla.salirVisible);
    EXPECT_TRUE(t.pantalla.salirHabilitado);
    EXPECT_FALSE(t.pantalla.iniciarHabilitado);
  }
}

// The log folder is derived from PathEjecutables. When that value cannot be read, CarpetaLog stays
// empty and the error goes to the file name without a folder, the same one that a load failure
// uses.
TEST_F(Actualizacion, FalloAlLeerPathEjecutablesTerminaLaCorridaSinCaja) {
  CargaLista(*this);
  escena->falloLecturaDe.insert(QStringLiteral("PathEjecutables"), Fallo{5002, QStringLiteral("sin acceso")});
  escena->llamadasServidor.clear();

  IniciarPulsado(c);

  EXPECT_TRUE(c.HayError);
  EXPECT_TRUE(c.CarpetaLog.isEmpty());
  EXPECT_EQ(
      entorno.Texto(kLogErrorCarga),
      QStringLiteral("08/10/2013|15:42:43|Error en Actualizar. Descripci\u00f3n del error: sin acceso\r\n"));
  // The run ends at the failed read: no server call, no registry write and no box. That differs
  // from a failed batch, after which the run goes on to the end.
  EXPECT_TRUE(escena->llamadasServidor.isEmpty());
  EXPECT_TRUE(escena->escrituras.empty());
  EXPECT_TRUE(pantalla.mensajes.empty());
  EXPECT_EQ(pantalla.estado, kTextoActualizando);
  EXPECT_FALSE(pantalla.iniciarHabilitado);
  EXPECT_FALSE(pantalla.salirVisible);
  // The pointer returns to normal on this path too, while the progress stays at 0 and not at the
  // 100 that a run with a failed batch reaches.
  EXPECT_EQ(pantalla.puntero, Puntero::Normal);
  EXPECT_EQ(pantalla.avance, 0);
}

// IniciarPulsado returns false when a close was asked for during its pass of events, and true
// after a run that was carried out. The request is looked at right after that pass, before the
// buttons are disabled and before the log folder is worked out.
TEST_F(Actualizacion, SalirDuranteLaPasadaDeIniciarNoEmpiezaLaCorrida) {
  CargaLista(*this);
  escena->llamadasServidor.clear();
  pantalla.eventos.clear();
  // "Salir" clicked, or the window closed, while the handler lets events through.
  pantalla.alProcesarEventos = [this] { pantalla.cierrePedido = true; };

  EXPECT_FALSE(IniciarPulsado(c));

  EXPECT_EQ(pantalla.eventos, (QStringList{"Estado Actualizando la Base de Datos . . .", "ProcesaEventos"}));
  EXPECT_TRUE(escena->llamadasServidor.isEmpty());
  EXPECT_TRUE(escena->escrituras.empty());
  EXPECT_TRUE(pantalla.mensajes.empty());
  EXPECT_TRUE(c.CarpetaLog.isEmpty());
  EXPECT_FALSE(entorno.Archivo(kLogExito).has_value());
}

TEST(CarpetaLogDe, DerivaLaCarpetaDeLosLogs) {
  const std::vector<std::pair<QString, QString>> casos = {
      {"C:\\Zefi\\Ejecutables\\", "C:\\ZEFI\\Actualizacion ZEFI 2.9.6.1\\"},
      {"D:\\Sistemas\\ZEFI\\Bin\\", "D:\\SISTEMAS\\ZEFI\\Actualizacion ZEFI 2.9.6.1\\"},
      {"C:\\ZEFI", "C:\\ZEFIActualizacion ZEFI 2.9.6.1\\"},
      {"C:\\ZEFI2\\ZEFI\\", "C:\\ZEFI2Actualizacion ZEFI 2.9.6.1\\"},
      {"D:\\Apps\\Exe\\", "D:\\AActualizacion ZEFI 2.9.6.1\\"},
      {"", "Actualizacion ZEFI 2.9.6.1\\"},
      {"c:\\sistemas\\zefi\\", "C:\\SISTEMAS\\ZEFI\\Actualizacion ZEFI 2.9.6.1\\"},
      {"C:\\", "C:\\Actualizacion ZEFI 2.9.6.1\\"},
  };
  for (const auto& [path, carpeta] : casos) EXPECT_EQ(CarpetaLogDe(path), carpeta) << path.toStdString();
}

// --- How the program ended --------------------------------------------------

TEST(LineaDesenlace, DiceComoTerminoConSuSalidaYLosLogsEscritos) {
  struct Caso {
    Desenlace desenlace;
    QString inicio;
  };
  const std::vector<Caso> casos = {
      {Desenlace::SinErrores,
       QStringLiteral("ActualizaZEFI2_9_6_1: la actualizaci\u00f3n termin\u00f3 sin errores (salida 0). ")},
      {Desenlace::ConErrores,
       QStringLiteral("ActualizaZEFI2_9_6_1: la actualizaci\u00f3n termin\u00f3 con errores, vea el log de "
                      "errores (salida 1). ")},
      {Desenlace::NoLista,
       QStringLiteral("ActualizaZEFI2_9_6_1: la ventana se cerr\u00f3 antes de quedar lista, no se "
                      "actualiz\u00f3 nada (salida 2). ")},
      {Desenlace::SalioSinCorrer,
       QStringLiteral("ActualizaZEFI2_9_6_1: se sali\u00f3 sin iniciar la actualizaci\u00f3n, no se "
                      "actualiz\u00f3 nada (salida 3). ")},
  };
  // Two hosts, each with its own log book, let the four outcomes be checked both without logs and
  // with them. The opening sentence depends on the outcome, the ending on the logs.
  EntornoMemoria sinLogs;
  Bitacora bSinLogs;
  EntornoMemoria conLogs;
  Bitacora bConLogs;  // 08/10/2013
  // The folder has to exist in the host, or the success log below could not be written and would
  // not be listed.
  conLogs.PonCarpeta(kCarpetaLog);
  EscribeLog(conLogs, bConLogs, kLogError, QString(), QStringLiteral("al cargar"));
  EscribeLog(conLogs, bConLogs, zefi::kLogExito, kCarpetaLog, QStringLiteral("exito"));
  // This goes to the same file as the first entry, so the line still names that file once, in the
  // place of its first writing.
  EscribeLog(conLogs, bConLogs, kLogError, QString(), QStringLiteral("otra vez"));
  // This folder does not exist, so the entry cannot be written and its path must not appear among
  // the logs.
  EscribeLog(conLogs, bConLogs, kLogError, QStringLiteral("Z:\\NoExiste\\"), QStringLiteral("perdida"));
  for (const Caso& caso : casos) {
    SCOPED_TRACE(static_cast<int>(caso.desenlace));
    EXPECT_EQ(LineaDesenlace(caso.desenlace, bSinLogs, sinLogs),
              caso.inicio + QStringLiteral("No se escribi\u00f3 ning\u00fan log."));
    EXPECT_EQ(LineaDesenlace(caso.desenlace, bConLogs, conLogs),
              caso.inicio + QStringLiteral("Logs escritos: \"errLogFileBDAct2_9_6_1-20131008.txt\", "
                                           "\"C:\\ZEFI\\Actualizacion ZEFI 2.9.6.1\\LogFileBDAct2_9_6_1-"
                                           "20131008.txt\"."));
  }
}

// Without a window, 2 is a start-up that stopped; on another computer the
// reason comes before the logs that were written, or stands for "none".
TEST(LineaDesenlace, SinVentanaYEnOtraMaquina) {
  EntornoMemoria sinLogs;
  Bitacora bSinLogs;
  const QString noLista = QStringLiteral(
      "ActualizaZEFI2_9_6_1: el arranque se detuvo antes de quedar listo, no se actualiz\u00f3 nada (salida "
      "2). ");
  const QString motivo = QStringLiteral(
      "Este equipo, ZEFI02, no es el servidor de la base de datos dos (el de DatosServerDos): corra la "
      "actualizaci\u00f3n en ese servidor.");
  EXPECT_EQ(LineaDesenlace(Desenlace::NoLista, bSinLogs, sinLogs, {}, {},
                           {.ventana = false, .otraMaquina = {}, .paradaTardia = {}}),
            noLista + QStringLiteral("No se escribi\u00f3 ning\u00fan log."));
  EXPECT_EQ(LineaDesenlace(Desenlace::NoLista, bSinLogs, sinLogs, {}, {},
                           {.ventana = false, .otraMaquina = "ZEFI02", .paradaTardia = {}}),
            noLista + motivo);
  // A run without errors reads the same with or without a window; of the two outcomes tried here
  // without one, it is NoLista that changes its wording.
  EXPECT_EQ(
      LineaDesenlace(Desenlace::SinErrores, bSinLogs, sinLogs, {}, {},
                     {.ventana = false, .otraMaquina = {}, .paradaTardia = {}}),
      QStringLiteral("ActualizaZEFI2_9_6_1: la actualizaci\u00f3n termin\u00f3 sin errores (salida 0). No "
                     "se escribi\u00f3 ning\u00fan log."));
  // The window, when it opened, still closed before it was ready.
  EntornoMemoria conLog;
  Bitacora bConLog;
  EscribeLog(conLog, bConLog, kLogError, QString(), QStringLiteral("registro de las DLL"));
  EXPECT_EQ(LineaDesenlace(Desenlace::NoLista, bConLog, conLog, {}, {},
                           {.ventana = true, .otraMaquina = "ZEFI02", .paradaTardia = {}}),
            QStringLiteral("ActualizaZEFI2_9_6_1: la ventana se cerr\u00f3 antes de quedar lista, no se "
                           "actualiz\u00f3 nada (salida 2). ") +
                motivo + QStringLiteral(" Logs escritos: \"errLogFileBDAct2_9_6_1-20131008.txt\"."));
}

// 77: another user's object holds the lock's name. The line says so with or
// without who and where, and says that nothing was done.
TEST(LineaDesenlace, BloqueoAjenoDiceQuienLoTieneYQueNoSeHizoNada) {
  // The two forms below share this ending. Just the words before it change, with who holds the
  // lock and where.
  EntornoMemoria e;
  Bitacora b;
  const QString consejo = QStringLiteral(
      ", que no es administrador, y ninguna corrida puede tomarlo mientras lo tenga; cierre la sesi\u00f3n "
      "de "
      "ese usuario o termine su proceso, o reinicie el equipo, no se hizo nada (salida 77). No se "
      "escribi\u00f3 ning\u00fan log.");
  EXPECT_EQ(LineaDesenlace(Desenlace::BloqueoAjeno, b, e),
            QStringLiteral("ActualizaZEFI2_9_6_1: el bloqueo de la instalaci\u00f3n lo tiene otro usuario") +
                consejo);
  // This overload takes a ready sentence and a number for the exit code. FraseBloqueoAjeno puts
  // the place in brackets and the owner at the end; the form above, given the bare outcome, says
  // "otro usuario" and no place.
  EXPECT_EQ(
      LineaDesenlace(FraseBloqueoAjeno(QStringLiteral("PC\\ana"), QStringLiteral("/run/zefi.lock")),
                     static_cast<int>(Desenlace::BloqueoAjeno), b, e),
      QStringLiteral("ActualizaZEFI2_9_6_1: el bloqueo de la instalaci\u00f3n (/run/zefi.lock) lo tiene "
                     "PC\\ana") +
          consejo);
}

TEST(LineaDesenlace, UnaRutaConSaltosDeLineaQuedaEnUnaLinea) {
  EntornoMemoria e;
  Bitacora b;
  // The path holds a carriage return, a line feed, a tab, the Unicode line ends U+2028 and U+0085,
  // and an escape character that a terminal would obey. Each comes out as a visible escape such as
  // \r or \x1b, while the path's own backslash after C: is left single.
  b.AnotaLogEscrito(QStringLiteral("C:\\a\r\nb\tc\u2028d\u0085\x1b[2J.txt"));
  EXPECT_EQ(LineaDesenlace(Desenlace::SinErrores, b, e),
            QStringLiteral("ActualizaZEFI2_9_6_1: la actualizaci\u00f3n termin\u00f3 sin errores (salida 0). "
                           "Logs escritos: \"C:\\a\\r\\nb\\tc\\u2028d\\u0085\\x1b[2J.txt\"."));
}

// A refused log: the line names it and the file that took its entries,
// which is among the logs written.
TEST(LineaDesenlace, DiceQueLogSeRechazoYDondeQuedaronSusEntradas) {
  EntornoMemoria e;
  const QString rechazado = QStringLiteral("C:\\ZEFI\\errLog-20131008.txt");
  const QString aparte = QStringLiteral("C:\\ZEFI\\errLog-20131008-0123456789abcdef.txt");
  Bitacora b;
  // The two facts are kept apart: the log book knows which file was written, the host knows which
  // log it stood in for. LineaDesenlace joins them, the logs first and the sentence about the
  // refusal after them.
  b.AnotaLogEscrito(aparte);
  e.AnotaDesvio(rechazado, aparte);
  const QString frase = QStringLiteral(
      "Se rechaz\u00f3 el log \"C:\\ZEFI\\errLog-20131008.txt\" (un enlace, otro nombre o un due\u00f1o "
      "ajeno): sus entradas est\u00e1n en \"C:\\ZEFI\\errLog-20131008-0123456789abcdef.txt\".");
  EXPECT_EQ(FraseDesvios(e), frase);
  EXPECT_EQ(LineaDesenlace(Desenlace::ConErrores, b, e),
            QStringLiteral(
                "ActualizaZEFI2_9_6_1: la actualizaci\u00f3n termin\u00f3 con errores, vea el log de "
                "errores (salida 1). Logs escritos: \"C:\\ZEFI\\errLog-20131008-0123456789abcdef.txt\". ") +
                frase);
  // With nothing diverted the sentence is empty, so a normal closing line gains nothing at its
  // end.
  EXPECT_EQ(FraseDesvios(*std::make_unique<EntornoMemoria>()), QString());
}

// --- Unload -------------------------------------------------------------------

TEST_F(Actualizacion, DescargaDesconectaYLibera) {
  CargaLista(*this);
  Descarga(c);
  EXPECT_EQ(escena->llamadasServidor.last(), QStringLiteral("DisConnect"));
  EXPECT_FALSE(escena->conectado);
  EXPECT_FALSE(c.servidor);
  EXPECT_FALSE(c.lector);
  EXPECT_TRUE(pantalla.mensajes.empty());
}

// A failed disconnection is shown in a critical box without a title, and the unload still goes on
// to release both objects. Stopping at the error would leave them held.
TEST_F(Actualizacion, DescargaConFalloDeDesconexionLoMuestraYTermina) {
  CargaLista(*this);
  escena->falloDesconexion = Fallo{3146, QStringLiteral("Conexi\u00f3n perdida")};
  Descarga(c);
  ASSERT_EQ(pantalla.mensajes.size(), 1u);
  EXPECT_EQ(pantalla.mensajes[0].texto, QStringLiteral("Conexi\u00f3n perdida"));
  EXPECT_EQ(pantalla.mensajes[0].icono, Icono::Critico);
  EXPECT_TRUE(pantalla.mensajes[0].titulo.isEmpty());
  EXPECT_FALSE(c.servidor);
  EXPECT_FALSE(c.lector);
}

}  // namespace
}  // namespace zefi
