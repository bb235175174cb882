// A stop from outside (a signal, a console event): what Interrupcion does
// with it at each moment of the program, and how the update run stops on
// Mundo's fakes when one comes in the middle of a batch. The program's end
// is recorded instead of carried out.
#include "console/interrupcion.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <chrono>
#include <thread>

#include "console/actualizacion.h"
#include "console/desenlace.h"
#include "fakes/mundo.h"
#include "platform/errores.h"

namespace zefi {
namespace {

using namespace std::chrono_literals;
using pruebas::Mundo;

const Senal kTerm{15, QStringLiteral("SIGTERM"), 143, false};
const Senal kInt{2, QStringLiteral("SIGINT"), 130, false};
const Senal kHup{1, QStringLiteral("SIGHUP"), 129, false};
const Senal kCierreConsola{2, QStringLiteral("CTRL_CLOSE_EVENT"), 130, true};

// What the program would have done: each line written and each end.
struct Registro {
  QStringList finales;  // "<signal> <moment> <error|ok>"
  QStringList fines;    // the signal the program ended by
  QList<int> salidas;   // and the status it ended with
  std::atomic<int> terminados{0};
  int detenciones = 0;
  int cancelaciones = 0;
};

QString Momento(Interrupcion::Momento m) {
  switch (m) {
    case Interrupcion::Momento::Antes: return QStringLiteral("antes");
    case Interrupcion::Momento::Corrida: return QStringLiteral("corrida");
    case Interrupcion::Momento::Despues: return QStringLiteral("despues");
  }
  return {};
}

// An Interrupcion whose end is recorded, waiting `espera` after a cancel.
// Its clock moves on by `paso` at every stop: by default each stop is a
// separate one.
struct Prueba {
  explicit Prueba(std::chrono::milliseconds espera = 10s)
      : i(
            [this](const Senal& s, int salida) {
              r.fines << s.nombre;
              r.salidas << salida;
              ++r.terminados;
            },
            espera,
          [this] { return std::chrono::steady_clock::time_point{} + paso * ++horas; }) {
    i.PonFinal([this](const Senal& s, Interrupcion::Momento m, bool hayError) {
      r.finales << s.nombre + u' ' + Momento(m) + u' ' + (hayError ? QStringLiteral("error") : QStringLiteral("ok"));
      // As the program's: once the run has ended, its own status.
      if (m == Interrupcion::Momento::Despues) return hayError ? 1 : 0;
      return s.salida;
    });
  }
  void Empieza() {
    i.Empieza([this] { ++r.detenciones; }, [this] { ++r.cancelaciones; });
  }
  Registro r;
  std::chrono::milliseconds paso = Interrupcion::kMismaParada + 1ms;
  std::atomic<int> horas{0};
  Interrupcion i;
};

TEST(Interrupcion, AntesDeLaCorridaTerminaEnSeguidaConSuLinea) {
  Prueba p;
  p.i.Llega(kTerm);
  EXPECT_EQ(p.r.finales, QStringList{"SIGTERM antes ok"});
  EXPECT_EQ(p.r.fines, QStringList{"SIGTERM"});
  EXPECT_FALSE(p.i.Pedida());
  // Ending: a later one changes nothing.
  p.i.Llega(kInt);
  EXPECT_EQ(p.r.fines.size(), 1);
}

TEST(Interrupcion, LaPrimeraDuranteLaCorridaDetieneSinTerminar) {
  Prueba p;
  p.Empieza();
  p.i.Llega(kHup);
  ASSERT_TRUE(p.i.Pedida());
  EXPECT_EQ(p.i.Pedida()->nombre, QStringLiteral("SIGHUP"));
  EXPECT_EQ(p.i.Pedida()->salida, 129);
  EXPECT_FALSE(p.i.Cancelada());
  EXPECT_EQ(p.r.detenciones, 1);
  EXPECT_EQ(p.r.cancelaciones, 0);
  EXPECT_TRUE(p.r.fines.isEmpty());
  EXPECT_TRUE(p.r.finales.isEmpty());
}

TEST(Interrupcion, LaSegundaCancelaYEsperaAQueElProgramaCierre) {
  Prueba p;
  p.Empieza();
  p.i.Llega(kTerm);
  std::thread segunda([&] { p.i.Llega(kInt); });
  for (int n = 0; n < 500 && !p.i.Cancelada(); ++n) std::this_thread::sleep_for(2ms);
  EXPECT_TRUE(p.i.Cancelada());
  // The run's thread: its batch back, its lines written, the hooks dropped.
  p.i.Termina(true);
  p.i.Cierra();
  segunda.join();
  EXPECT_EQ(p.r.cancelaciones, 1);
  EXPECT_EQ(p.i.Pedida()->nombre, QStringLiteral("SIGTERM"));  // the first one names the stop
  EXPECT_TRUE(p.r.fines.isEmpty());
}

TEST(Interrupcion, SiTrasCancelarLaCorridaNoVuelveTerminaDesdeLaSenal) {
  Prueba p(50ms);
  p.Empieza();
  p.i.Llega(kTerm);
  p.i.Llega(kTerm);  // the driver never gives the batch back
  EXPECT_EQ(p.r.cancelaciones, 1);
  EXPECT_EQ(p.r.finales, QStringList{"SIGTERM corrida ok"});
  EXPECT_EQ(p.r.fines, QStringList{"SIGTERM"});
}

TEST(Interrupcion, UnaUrgenteCancelaYaLaPrimeraVez) {
  Prueba p(50ms);
  p.Empieza();
  std::thread t([&] { p.i.Llega(kCierreConsola); });
  for (int n = 0; n < 500 && !p.i.Cancelada(); ++n) std::this_thread::sleep_for(2ms);
  p.i.Termina(true);
  p.i.Cierra();
  t.join();
  EXPECT_EQ(p.r.detenciones, 1);
  EXPECT_EQ(p.r.cancelaciones, 1);
  EXPECT_TRUE(p.r.fines.isEmpty());
}

// Windows ends the process about 5 s after a console closes or a session
// ends: an urgent stop whose batch does not come back writes its lines and
// ends well before, whatever the wait after an ordinary cancel.
TEST(Interrupcion, UnaUrgenteNoEsperaAlControladorMasQueLoUrgente) {
  Prueba p(120s);
  p.Empieza();
  std::atomic<bool> termino{false};
  std::thread t([&] {
    p.i.Llega(kCierreConsola);  // returns once the program has ended
    termino = true;
  });
  for (int n = 0; n < 1000 && !termino; ++n) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(termino) << "still waiting for the driver 20 s after the console closed";
  t.join();
  EXPECT_EQ(p.r.cancelaciones, 1);
  EXPECT_EQ(p.r.fines, QStringList{"CTRL_CLOSE_EVENT"});
}

TEST(Interrupcion, TerminadaLaCorridaLaSenalTerminaEnSeguida) {
  Prueba p;
  p.Empieza();
  p.i.Termina(true);
  p.i.Llega(kInt);
  EXPECT_EQ(p.r.finales, QStringList{"SIGINT despues error"});
  EXPECT_EQ(p.r.fines, QStringList{"SIGINT"});
  EXPECT_EQ(p.r.salidas, QList<int>{1}) << "the run's status, not the stop's";
  EXPECT_EQ(p.r.detenciones, 0);
}

// One stop, and a batch that never comes back: past the deadline it is
// cancelled as a second stop would, and the program ends with its line.
TEST(Interrupcion, ElPlazoTrasLaPrimeraCancelaElLoteQueNoVuelve) {
  Prueba p(50ms);
  p.i.PonPlazo(100ms);
  p.Empieza();
  const auto antes = std::chrono::steady_clock::now();
  p.i.Llega(kTerm);
  EXPECT_FALSE(p.i.Cancelada()) << "the batch is given its time first";
  for (int n = 0; n < 1000 && p.r.terminados == 0; ++n) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(p.r.terminados, 1);
  EXPECT_GE(std::chrono::steady_clock::now() - antes, 100ms);
  EXPECT_TRUE(p.i.Cancelada());
  EXPECT_EQ(p.r.detenciones, 1);
  EXPECT_EQ(p.r.cancelaciones, 1);
  EXPECT_EQ(p.r.finales, QStringList{"SIGTERM corrida ok"});
  EXPECT_EQ(p.r.salidas, QList<int>{143});
}

// The deadline passes over a run that ended in time, and one whose work
// was done.
TEST(Interrupcion, ElPlazoNoCuentaSiLaCorridaTerminaOAsienta) {
  for (const bool asienta : {false, true}) {
    SCOPED_TRACE(asienta);
    Prueba p(20ms);
    p.i.PonPlazo(50ms);
    p.Empieza();
    p.i.Llega(kTerm);
    if (asienta)
      p.i.Asienta();
    else
      p.i.Termina(true);
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(p.i.Cancelada());
    EXPECT_EQ(p.r.cancelaciones, 0);
    EXPECT_EQ(p.r.terminados, 0);
  }
}

TEST(Interrupcion, LasCopiasDeUnaParadaSonEsaParada) {
  // timeout's signal, then its group's; SIGHUP from the kernel and the shell.
  struct Caso {
    std::chrono::milliseconds entre;
    bool cancela;
  };
  for (const Caso& caso :
       {Caso{0ms, false}, Caso{300ms, false}, Caso{999ms, false}, Caso{1000ms, true}, Caso{1500ms, true}}) {
    SCOPED_TRACE(caso.entre.count());
    Prueba p(20ms);
    p.paso = caso.entre;
    p.Empieza();
    p.i.Llega(kTerm);
    p.i.Llega(kHup);  // a copy may come as another signal
    EXPECT_EQ(p.r.detenciones, 1);
    EXPECT_EQ(p.i.Cancelada(), caso.cancela);
    EXPECT_EQ(p.r.cancelaciones, caso.cancela ? 1 : 0);
    // The cancelled batch never comes back here: the program ends 20 ms on.
    EXPECT_EQ(p.r.fines.isEmpty(), !caso.cancela);
  }
}

TEST(Interrupcion, UnaUrgenteTrasOtraNoEsCopiaYCancela) {
  // Ctrl+C, then the console window closed within the second.
  Prueba p(20ms);
  p.paso = 100ms;
  p.Empieza();
  p.i.Llega(kInt);
  p.i.Llega(kCierreConsola);
  EXPECT_EQ(p.r.detenciones, 1);
  EXPECT_TRUE(p.i.Cancelada());
  EXPECT_EQ(p.r.cancelaciones, 1);
  EXPECT_EQ(p.i.Pedida()->nombre, QStringLiteral("SIGINT"));
}

TEST(Interrupcion, ConElUltimoLoteRespondidoSoloSeAnota) {
  Prueba p(20ms);
  p.Empieza();
  p.i.Asienta();  // every batch answered: the stamp is being written
  for (int n = 0; n < 4; ++n) p.i.Llega(kTerm);
  EXPECT_EQ(p.r.detenciones, 0);
  EXPECT_EQ(p.r.cancelaciones, 0);
  EXPECT_FALSE(p.i.Cancelada());
  ASSERT_TRUE(p.i.Pedida());
  EXPECT_TRUE(p.i.Completa());
  p.i.Termina(false);
  EXPECT_TRUE(p.r.fines.isEmpty()) << "the run writes its lines and the program its own";
  EXPECT_TRUE(p.r.finales.isEmpty());
}

TEST(Interrupcion, LoQueLaCajaEscribiriaSeEscribeUnaVez) {
  for (const bool llegaConLaCaja : {true, false}) {
    SCOPED_TRACE(llegaConLaCaja);
    Prueba p;
    int escritas = 0;
    p.Empieza();
    p.i.Asienta();
    p.i.Termina(false);
    p.i.PonPendiente([&] { ++escritas; });
    if (llegaConLaCaja) p.i.Llega(kHup);  // a dropped ssh -X while the box waits
    p.i.EscribePendiente();               // the box closed
    p.i.Llega(kHup);
    EXPECT_EQ(escritas, 1);
    EXPECT_EQ(p.r.finales, QStringList{"SIGHUP despues ok"});
  }
}

TEST(Interrupcion, CerrandoNoHaceNada) {
  Prueba p;
  p.Empieza();
  p.i.Termina(false);
  p.i.Cierra();
  p.i.Llega(kTerm);
  EXPECT_TRUE(p.r.fines.isEmpty());
  EXPECT_TRUE(p.r.finales.isEmpty());
}

TEST(Interrupcion, SinLaCorridaLosGanchosNoSeLlaman) {
  Prueba p(50ms);
  p.Empieza();
  p.i.Llega(kTerm);
  p.i.Termina(true);  // the run wrote its line; the server object may go
  p.i.Llega(kTerm);
  EXPECT_EQ(p.r.detenciones, 1);
  EXPECT_EQ(p.r.cancelaciones, 0);
}

// --- The update run stopped in the middle of a batch ---------------------------

class CorridaParada : public ::testing::Test, protected Mundo {
 protected:
  CorridaParada() : prueba(5s) {
    ListoParaArrancar();
    c.parada = &prueba.i;
  }
  // The signals that come while the server holds the `n`-th text (from 1).
  void SenalesEnElTexto(int n, std::vector<Senal> senales) {
    escena->alEjecutar = [this, n, senales, cuenta = 0](const QString&) mutable {
      if (++cuenta != n) return;
      for (const Senal& s : senales) {
        if (senales.size() > 1 && &s == &senales.back() && prueba.paso > Interrupcion::kMismaParada) {
          // The second stop waits for the program to close: here it is the
          // test's own thread, so that one is sent from another.
          segunda = std::thread([this, s] { prueba.i.Llega(s); });
          for (int k = 0; k < 1000 && !escena->cancelado; ++k) std::this_thread::sleep_for(2ms);
        } else {
          prueba.i.Llega(s);
        }
      }
    };
  }
  ~CorridaParada() override {
    if (segunda.joinable()) {
      prueba.i.Cierra();
      segunda.join();
    }
  }
  QString LogErrores() const { return entorno.Texto(kCarpetaLog + QStringLiteral("errLogFileBDAct2_9_6_1-20131008.txt")); }
  // The run after a stop that came with its last batch: the stamp and the
  // success line, no box, no error.
  void SinNadaDeshecho() {
    EXPECT_FALSE(prueba.i.Cancelada()) << "the copy is the same stop";
    EXPECT_TRUE(prueba.i.Completa());
    EXPECT_EQ(escena->escrituras.size(), 1u) << "the date stamp";
    EXPECT_TRUE(pantalla.mensajes.empty()) << "no box waits after a stop";
    EXPECT_FALSE(c.HayError);
    EXPECT_TRUE(LogErrores().isEmpty()) << LogErrores().toStdString();
    EXPECT_TRUE(entorno.Texto(kCarpetaLog + QStringLiteral("LogFileBDAct2_9_6_1-20131008.txt"))
                    .contains(QStringLiteral("realizada exitosamente")));
    EXPECT_TRUE(prueba.r.fines.isEmpty());
  }

  Prueba prueba;
  std::thread segunda;
  static inline const QString kCarpetaLog = Mundo::kCarpetaLog;
};

TEST_F(CorridaParada, LaPrimeraDejaTerminarElLoteYNoEnviaOtro) {
  ConScripts(QStringLiteral("UPDATE A SET x = 1\r\nGO\r\n-- segundo\r\nUPDATE B SET y = 2\r\nGO\r\nUPDATE C SET z = 3\r\n"),
             QStringLiteral("UPDATE UNO SET w = 4\r\n"));
  ASSERT_EQ(Carga(c), ResultadoCarga::Lista);
  escena->llamadasServidor.clear();
  SenalesEnElTexto(2, {kTerm});

  EXPECT_TRUE(IniciarPulsado(c));

  // The batch in hand went through; nothing after it, not even database one.
  EXPECT_EQ(Ejecutados(Mundo::kBaseDos),
            (QStringList{"UPDATE A SET x = 1\r\n", "-- segundo\r\nUPDATE B SET y = 2\r\n"}));
  EXPECT_TRUE(Ejecutados(Mundo::kBaseUno).isEmpty());
  EXPECT_TRUE(escena->llamadasServidor.contains(QStringLiteral("Detiene")));
  EXPECT_TRUE(escena->escrituras.empty()) << "no date stamp";
  EXPECT_TRUE(pantalla.mensajes.empty()) << "no box";
  EXPECT_EQ(pantalla.puntero, Puntero::Normal);
  EXPECT_TRUE(c.HayError);
  EXPECT_EQ(LogErrores(),
            Mundo::Entrada(QStringLiteral(
                "Error en Actualizar. Descripci\u00f3n del error: Se ha producido una interrupci\u00f3n: la "
                "actualizaci\u00f3n se detuvo por SIGTERM en la base de datos dos (Vudodiziz). \u00daltimo lote "
                "enviado: el que empieza en la l\u00ednea 3 de C:\\ScriptAll2_9_6_1_Vudodiziz.sql (\"-- "
                "segundo\"). No se envi\u00f3 ning\u00fan lote m\u00e1s, no empez\u00f3 ning\u00fan script "
                "incluido y no se guard\u00f3 la fecha encriptada.")));
  EXPECT_TRUE(prueba.r.fines.isEmpty()) << "the program ends itself, with its lines";
}

TEST_F(CorridaParada, LaSegundaCancelaElLoteEnCurso) {
  ConScripts(QStringLiteral("UPDATE A SET x = 1\r\nGO\r\nUPDATE B SET y = 2\r\n"), QStringLiteral("UPDATE UNO\r\n"));
  ASSERT_EQ(Carga(c), ResultadoCarga::Lista);
  escena->llamadasServidor.clear();
  SenalesEnElTexto(1, {kInt, kTerm});

  IniciarPulsado(c);

  EXPECT_EQ(Ejecutados(Mundo::kBaseDos), QStringList{"UPDATE A SET x = 1\r\n"});
  EXPECT_TRUE(Ejecutados(Mundo::kBaseUno).isEmpty());
  EXPECT_TRUE(escena->llamadasServidor.contains(QStringLiteral("Cancela")));
  EXPECT_TRUE(escena->escrituras.empty());
  const QString log = LogErrores();
  EXPECT_EQ(log.count(QStringLiteral("\r\n")), 1) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("se detuvo por SIGINT en la base de datos dos (Vudodiziz). \u00daltimo lote "
                                          "enviado: el que empieza en la l\u00ednea 1 de "
                                          "C:\\ScriptAll2_9_6_1_Vudodiziz.sql (\"UPDATE A SET x = 1\"), cancelado "
                                          "por una segunda se\u00f1al.")))
      << log.toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral("Error al ejecutar el Query"))) << "the cancelled batch is no failure of its own";
}

TEST_F(CorridaParada, UnErrorToleradoTrasLaSenalNoEmpiezaElScriptIncluido) {
  ConScripts(QStringLiteral("INSERT A VALUES (1)\r\nGO\r\nUPDATE B SET y = 2\r\n"), QStringLiteral("UPDATE UNO\r\n"));
  FallaLote(QStringLiteral("INSERT A"), Fallo{2627, QStringLiteral("Violation of PRIMARY KEY")});
  ASSERT_EQ(Carga(c), ResultadoCarga::Lista);
  escena->llamadasServidor.clear();
  SenalesEnElTexto(1, {kTerm});

  IniciarPulsado(c);

  EXPECT_EQ(Ejecutados(Mundo::kBaseDos), QStringList{"INSERT A VALUES (1)\r\n"});
  EXPECT_TRUE(Ejecutados(Mundo::kBaseUno).isEmpty());
  EXPECT_EQ(LogErrores().count(QStringLiteral("\r\n")), 1);
  EXPECT_TRUE(escena->escrituras.empty());
}

TEST_F(CorridaParada, EnElScriptIncluidoNoEmpiezaElTextoSiguiente) {
  // No script files: the embedded texts run.
  ASSERT_EQ(Carga(c), ResultadoCarga::Lista);
  escena->llamadasServidor.clear();
  SenalesEnElTexto(2, {kHup});

  IniciarPulsado(c);

  EXPECT_EQ(Ejecutados(Mundo::kBaseDos).size(), 2);
  EXPECT_TRUE(Ejecutados(Mundo::kBaseUno).isEmpty());
  EXPECT_TRUE(LogErrores().contains(QStringLiteral(
      "se detuvo por SIGHUP en la base de datos dos (Vudodiziz). \u00daltimo lote enviado: el script "
      "incluido "
      "ScriptFondLaboresPreaprob (\"ALTER TABLE FONDLABORESPREAPROB ALTER Column PrecioUnitario decimal(19, "
      "4)\"). "
      "Scripts incluidos enviados: ScriptFondLabores (Vudodiziz), ScriptFondLaboresPreaprob (Vudodiziz). No "
      "se "
      "envi\u00f3 ning\u00fan lote m\u00e1s, no empez\u00f3 ning\u00fan otro script incluido y no se "
      "guard\u00f3 la fecha encriptada.")))
      << LogErrores().toStdString();
}

// A stop (timeout's signal and its copy) while the server holds the run's
// last batch: the run ends as if none had come, without the box.
TEST_F(CorridaParada, EnElUltimoLoteDeUnArchivoNoDeshaceNada) {
  ConScripts(QStringLiteral("UPDATE A\r\nGO\r\nUPDATE B\r\n"), QStringLiteral("UPDATE UNO\r\n"));
  ASSERT_EQ(Carga(c), ResultadoCarga::Lista);
  prueba.paso = 5ms;
  SenalesEnElTexto(3, {kTerm, kTerm});
  IniciarPulsado(c);
  EXPECT_EQ(Ejecutados(Mundo::kBaseUno), QStringList{"UPDATE UNO\r\n"});
  SinNadaDeshecho();
}

TEST_F(CorridaParada, EnElUltimoTextoIncluidoNoDeshaceNada) {
  ASSERT_EQ(Carga(c), ResultadoCarga::Lista);
  prueba.paso = 5ms;
  SenalesEnElTexto(7 + 3, {kTerm, kTerm});  // database two's seven, database one's three
  IniciarPulsado(c);
  EXPECT_EQ(Ejecutados(Mundo::kBaseUno).size(), 3);
  SinNadaDeshecho();
}

TEST_F(CorridaParada, EnLaBaseUnoNombraLaBaseUno) {
  ConScripts(QStringLiteral("UPDATE A SET x = 1\r\n"), QStringLiteral("UPDATE UNO SET w = 4\r\nGO\r\nUPDATE DOS\r\n"));
  ASSERT_EQ(Carga(c), ResultadoCarga::Lista);
  SenalesEnElTexto(2, {kTerm});

  IniciarPulsado(c);

  EXPECT_EQ(Ejecutados(Mundo::kBaseUno), QStringList{"UPDATE UNO SET w = 4\r\n"});
  EXPECT_TRUE(LogErrores().contains(QStringLiteral("en la base de datos uno (ZEFICT). \u00daltimo lote enviado: el que "
                                                  "empieza en la l\u00ednea 1 de C:\\ScriptAll2_9_6_1_ZEFICT.sql")))
      << LogErrores().toStdString();
}

TEST_F(CorridaParada, SinParadaLaCorridaEsLaDeSiempre) {
  ConScripts(QStringLiteral("UPDATE A\r\n"), QStringLiteral("UPDATE UNO\r\n"));
  ASSERT_EQ(Carga(c), ResultadoCarga::Lista);
  IniciarPulsado(c);
  EXPECT_EQ(escena->escrituras.size(), 1u);
  EXPECT_EQ(pantalla.mensajes.size(), 1u);
  EXPECT_FALSE(escena->llamadasServidor.contains(QStringLiteral("Detiene")));
  // After the run a stop ends the program at once.
  prueba.i.Llega(kTerm);
  EXPECT_EQ(prueba.r.finales, QStringList{"SIGTERM despues ok"});
}

// --- The closing lines -----------------------------------------------------------

TEST(LineaDesenlace, DiceQueOtraCorridaEstaEnCursoOQueSeInterrumpio) {
  EntornoMemoria e;
  Bitacora b;
  EXPECT_EQ(LineaDesenlace(FraseOcupada(4711), 75, b, e),
            QStringLiteral("ActualizaZEFI2_9_6_1: otra corrida de la actualizaci\u00f3n est\u00e1 en curso en esta "
                           "instalaci\u00f3n (proceso 4711), no se hizo nada (salida 75). No se escribi\u00f3 "
                           "ning\u00fan log."));
  // Without a run's number, it does not say that a run holds it.
  EXPECT_EQ(LineaDesenlace(Desenlace::Ocupada, b, e),
            QStringLiteral("ActualizaZEFI2_9_6_1: otro proceso tiene el bloqueo de esta instalaci\u00f3n (una corrida "
                           "de la actualizaci\u00f3n u otro programa que escribe el archivo de registro), no se hizo "
                           "nada (salida 75). No se escribi\u00f3 ning\u00fan log."));
  EXPECT_EQ(LineaDesenlace(FraseInterrumpida(kTerm, MomentoParada::Corrida), 143, b, e),
            QStringLiteral("ActualizaZEFI2_9_6_1: la actualizaci\u00f3n se interrumpi\u00f3 por SIGTERM: no se "
                           "envi\u00f3 ning\u00fan lote m\u00e1s ni se guard\u00f3 la fecha encriptada, vea el log de "
                           "errores (salida 143). No se escribi\u00f3 ning\u00fan log."));
  EXPECT_EQ(FraseInterrumpida(kInt, MomentoParada::Corrida, true),
            QStringLiteral("la actualizaci\u00f3n se interrumpi\u00f3 por SIGINT y se cancel\u00f3 el lote en curso: "
                           "no se envi\u00f3 ning\u00fan lote m\u00e1s ni se guard\u00f3 la fecha encriptada, vea el "
                           "log de errores"));
  EXPECT_EQ(FraseInterrumpida(kHup, MomentoParada::Antes),
            QStringLiteral("se interrumpi\u00f3 por SIGHUP antes de empezar la actualizaci\u00f3n, no se "
                           "actualiz\u00f3 nada"));
  EXPECT_EQ(FraseInterrumpida(kHup, MomentoParada::Despues, false, false, true),
            QStringLiteral("se interrumpi\u00f3 por SIGHUP con la actualizaci\u00f3n ya terminada con errores, vea "
                           "el log de errores"));
}

}  // namespace
}  // namespace zefi
