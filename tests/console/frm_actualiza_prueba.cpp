// The real window on the offscreen platform, in Mundo: fake components and
// the in-memory host. Message boxes are answered by Respondedor, which finds the
// open modal box, notes what it says and presses OK.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

#include "console/frm_actualiza.h"
#include "fakes/impresion.h"
#include "fakes/mundo.h"

namespace zefi {
namespace {

using pruebas::Mundo;

// Widgets need a QApplication before the first of them is built. A global environment gives the
// whole file one: gtest calls SetUp before the first test and TearDown after the last.
class AplicacionQt : public ::testing::Environment {
 public:
  void SetUp() override {
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these are
    // static and not locals of SetUp.
    static int argc = 1;
    static char nombre[] = "frm_actualiza_prueba";
    static char* argv[] = {nombre, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  // Destroyed here and not with the static objects, so Qt shuts down while main is still running.
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};
// Registered during static initialisation, before the tests run. gtest owns and deletes the
// object; the pointer exists just to hold the call.
[[maybe_unused]] ::testing::Environment* const kAplicacion =
    ::testing::AddGlobalTestEnvironment(new AplicacionQt);

// Title of the window and of the box that ends a run. The boxes for a failed creation or
// disconnection carry the program's name instead.
const QString kTitulo = QStringLiteral("Actualizacion 2.9.6.1 Correciones a Programas Preaprobados");

// A modal box runs its own event loop inside the call that opens it, so the test's line does not
// return until the box closes. The timer fires in that inner loop and closes it. Create this
// object before the action that may open a box, or the test hangs there.
class Respondedor {
 public:
  // A copy of what the box showed, since the box may be gone when the test checks it.
  struct Caja {
    QString texto;
    QMessageBox::Icon icono;
    QString titulo;
    qsizetype botones;
  };

  Respondedor() {
    // The lambda holds `this`, and the connection ends with `reloj_`, a member, so it cannot
    // outlive the object.
    QObject::connect(&reloj_, &QTimer::timeout, [this] { Revisa(); });
    reloj_.start(5);
  }

  std::vector<Caja> cajas;
  std::function<void(const Caja&)> alAbrir;  // runs while the box is open

 private:
  void Revisa() {
    auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // A box that is modal but not on screen is left for the next tick, 5 ms later.
    if (caja == nullptr || !caja->isVisible()) return;
    // Noted before the hook and the click: the hook receives this entry while the box is still
    // open, and the click ends the box's loop.
    cajas.push_back(Caja{caja->text(), caja->icon(), caja->windowTitle(), caja->buttons().size()});
    if (alAbrir) alAbrir(cajas.back());
    caja->button(QMessageBox::Ok)->click();
  }

  QTimer reloj_;
};

// Each test gets its own Mundo as a base, so it changes the host, catalog and scene directly,
// before or after the window exists.
class Ventana : public ::testing::Test, protected Mundo {
 protected:
  Ventana() { ListoParaArrancar(); }
  // Built on first use, so a test can alter the world first. The window is shown but not loaded:
  // the start-up checks wait for the test's own call to Carga. The wait for exposure lets events
  // through, which matters to tests that need the window not yet painted.
  frmActualiza& v() {
    if (!v_) {
      v_ = std::make_unique<frmActualiza>(entorno, bitacora, catalogo);
      v_->Muestra();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(v_.get()));
    }
    return *v_;
  }
  // Finds a control by its object name, building the window if needed. A missing one is reported
  // by name and comes back null, so a caller that goes on must check it.
  template <class T>
  T* Control(const char* nombre) {
    T* w = v().findChild<T*>(QString::fromLatin1(nombre));
    EXPECT_NE(w, nullptr) << nombre;
    return w;
  }
  QPushButton* Iniciar() { return Control<QPushButton>("cmdIniciar"); }
  QPushButton* Salir() { return Control<QPushButton>("cmdSalir"); }
  QLabel* Estado() { return Control<QLabel>("lblActualiza"); }

  // A member of the derived class, so the window goes before the Mundo members it was built with.
  // Tests may also fill or reset it themselves.
  std::unique_ptr<frmActualiza> v_;
};

// Carga is not called here, so these are the values the window has when built: the design text and
// a bar at 0.
TEST_F(Ventana, ControlesComoSeDisenaron) {
  EXPECT_EQ(v().objectName(), QStringLiteral("frmActualiza"));
  EXPECT_EQ(v().windowTitle(), kTitulo);
  EXPECT_EQ(v().size(), QSize(434, 155));
  EXPECT_EQ(v().minimumSize(), v().maximumSize());
  EXPECT_EQ(v().palette().color(QPalette::Window), QColor(1, 159, 79));

  struct Esperado {
    const char* nombre;
    const char* clase;
    const char* padre;
    QRect geometria;
    QString texto;
  };
  // Positions are relative to the parent. "cmdIniciar" at (224, 8) inside Frame2 at (8, 104)
  // stands at (232, 112) in the window.
  const std::vector<Esperado> controles = {
      {"Frame4", "QFrame", "frmActualiza", {8, 8, 417, 33}, {}},
      {"lblActualiza",
       "QLabel",
       "Frame4",
       {0, 12, 417, 17},
       QStringLiteral("Actualizando la Base de Datos . . .")},
      {"Frame1", "QFrame", "frmActualiza", {8, 40, 417, 65}, {}},
      {"ProgressBar1", "QProgressBar", "Frame1", {24, 24, 369, 17}, {}},
      {"Frame2", "QFrame", "frmActualiza", {8, 104, 417, 41}, {}},
      {"cmdIniciar", "QPushButton", "Frame2", {224, 8, 73, 25}, QStringLiteral("Iniciar")},
      {"cmdSalir", "QPushButton", "Frame2", {320, 8, 73, 25}, QStringLiteral("Salir")},
  };
  for (const Esperado& e : controles) {
    SCOPED_TRACE(e.nombre);
    QWidget* w = Control<QWidget>(e.nombre);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->inherits(e.clase));
    EXPECT_EQ(w->parentWidget()->objectName(), QString::fromLatin1(e.padre));
    EXPECT_EQ(w->geometry(), e.geometria);
    if (QByteArray(e.nombre).startsWith("Frame")) {
      EXPECT_EQ(w->palette().color(QPalette::Window), QColor(204, 204, 204));
    }
    if (auto* b = qobject_cast<QPushButton*>(w)) {
      EXPECT_EQ(b->text(), e.texto);
    }
    if (auto* l = qobject_cast<QLabel*>(w)) {
      EXPECT_EQ(l->text(), e.texto);
      EXPECT_EQ(l->alignment(), Qt::AlignCenter);
      EXPECT_EQ(l->palette().color(QPalette::WindowText), QColor(75, 75, 75));
    }
    if (qobject_cast<QLabel*>(w) || qobject_cast<QPushButton*>(w)) {
      EXPECT_EQ(w->font().pointSize(), 9);
      EXPECT_TRUE(w->font().bold());
      // QFontInfo tells the family really used after substitution, not the one asked for, so a
      // machine without Verdana may pass with DejaVu Sans.
      const QString real = QFontInfo(w->font()).family();
      EXPECT_TRUE(real == QStringLiteral("Verdana") || real == QStringLiteral("DejaVu Sans"))
          << real.toStdString();
    }
  }
  auto* barra = Control<QProgressBar>("ProgressBar1");
  EXPECT_EQ(barra->minimum(), 0);
  EXPECT_EQ(barra->maximum(), 100);
  EXPECT_EQ(barra->value(), 0);
}

TEST_F(Ventana, SalirVaAntesQueIniciarAlTabular) {
  QList<QWidget*> cadena;
  // The focus chain is a ring that also holds frames and labels, so the walk ends on returning to
  // the window and keeps what takes Tab. The filter reads the policy, not the enabled state, so it
  // finds both buttons although they are still disabled before Carga.
  for (QWidget* w = v().nextInFocusChain(); w != &v(); w = w->nextInFocusChain())
    if (w->focusPolicy() & Qt::TabFocus) cadena << w;
  EXPECT_EQ(cadena, (QList<QWidget*>{Salir(), Iniciar()}));
}

TEST_F(Ventana, NoTomaEntradaHastaPasarLasVerificaciones) {
  EXPECT_FALSE(v().Lista());
  EXPECT_TRUE(v().isVisible());
  EXPECT_FALSE(Iniciar()->isEnabled());
  EXPECT_FALSE(Salir()->isEnabled());
  // The click lands on a disabled button, so no script may have run.
  QTest::mouseClick(Iniciar(), Qt::LeftButton);
  EXPECT_TRUE(escena->Ejecutados().isEmpty());

  v().Carga();
  EXPECT_TRUE(v().Lista());
  EXPECT_TRUE(v().isVisible());
  EXPECT_TRUE(Iniciar()->isEnabled());
  EXPECT_TRUE(Salir()->isEnabled());
  EXPECT_EQ(Estado()->text(), QStringLiteral("De click en Iniciar para actualizar de la base de datos"));
}

TEST_F(Ventana, FalloDeCreacionDejaSalirComoUnicaSalida) {
  // Without this class in the catalog its creation fails during Carga. That path shows a box and
  // keeps the window open, unlike a check that comes out false.
  catalogo.Quita(clases::kLectorRegistro);
  Respondedor r;
  v().Carga();

  ASSERT_EQ(r.cajas.size(), 1u);
  EXPECT_EQ(r.cajas[0].texto,
            errores::Crea(errores::kNoSePuedeCrearObjeto, clases::kLectorRegistro).descripcion);
  EXPECT_EQ(r.cajas[0].icono, QMessageBox::Information);
  EXPECT_EQ(r.cajas[0].titulo, QStringLiteral("ActualizaZEFI2_9_6_1"));
  EXPECT_EQ(r.cajas[0].botones, 1);
  EXPECT_FALSE(v().Lista());
  EXPECT_TRUE(v().isVisible());
  EXPECT_EQ(Estado()->text(), QStringLiteral("Actualizando la Base de Datos . . ."));
  EXPECT_FALSE(Iniciar()->isEnabled());
  EXPECT_TRUE(Salir()->isVisible());
  // Fatal, because the click below would do nothing on a disabled button and the later failures
  // would hide the cause.
  ASSERT_TRUE(Salir()->isEnabled());

  QTest::mouseClick(Salir(), Qt::LeftButton);
  EXPECT_FALSE(v().isVisible());
  // Unloading disconnects even though the start-up stopped early.
  EXPECT_EQ(escena->llamadasServidor, QStringList{QStringLiteral("DisConnect")});
  EXPECT_EQ(v().ComoTermino(), Desenlace::NoLista);
}

TEST_F(Ventana, VerificacionFalsaCierraLaVentanaSinMensaje) {
  // The name differs from the server's, so the check comes out false: the window closes by itself,
  // with no box to answer.
  entorno.PonNombreEquipo(QStringLiteral("OTRA"));
  Respondedor r;
  v().Carga();
  EXPECT_FALSE(v().isVisible());
  EXPECT_TRUE(r.cajas.empty());
  EXPECT_EQ(escena->llamadasServidor, QStringList{QStringLiteral("DisConnect")});
  EXPECT_EQ(v().ComoTermino(), Desenlace::NoLista);
}

// Notes where on the world's time line of calls the window was first
// painted, and whether "Iniciar" took input at any painting.
class VigiaPintura : public QObject {
 public:
  VigiaPintura(QWidget* ventana, const pruebas::ContadorFallos& llamadas, QPushButton* iniciar)
      : llamadas_(llamadas), iniciar_(iniciar) {
    // The filter sees the window's own events, not those of its children.
    ventana->installEventFilter(this);
  }
  std::optional<qsizetype> pintadaEn;  // how many calls had been made
  bool iniciarHabilitadoAlPintar = false;

 protected:
  bool eventFilter(QObject* objeto, QEvent* evento) override {
    if (evento->type() == QEvent::Paint) {
      // Kept for the first painting alone. The count equals the index of the next call: after 3
      // calls it is 3, and the call at index 3 came later. That is why the test accepts equality
      // with the first step's index.
      if (!pintadaEn) pintadaEn = llamadas_.Llamadas().size();
      // Accumulates over the paintings, so one with the button enabled is enough to fail the test.
      iniciarHabilitadoAlPintar = iniciarHabilitadoAlPintar || iniciar_->isEnabled();
    }
    return QObject::eventFilter(objeto, evento);
  }

 private:
  const pruebas::ContadorFallos& llamadas_;
  QPushButton* iniciar_;
};

TEST_F(Ventana, SePintaUnaVezAntesDelArranqueConLosControlesInactivos) {
  // As the program does: shown, then loaded at once, with no event processed between.
  v_ = std::make_unique<frmActualiza>(entorno, bitacora, catalogo);
  v_->Muestra();
  // Iniciar() goes through v(), which finds the window already built and does not wait for
  // exposure. The filter is in place before Carga, so the painting it notes is one that Carga
  // brings about.
  VigiaPintura vigia(v_.get(), escena->contador, Iniciar());
  v_->Carga();

  ASSERT_TRUE(v().Lista());
  const QStringList& llamadas = escena->contador.Llamadas();
  const qsizetype primerPaso = llamadas.indexOf(QStringLiteral("Crea SQLDMO.SQLServer"));
  // Checked before the value is read. Had the server not been created, primerPaso would be -1 and
  // the comparison below would fail too.
  ASSERT_TRUE(vigia.pintadaEn.has_value()) << llamadas.join(u' ').toStdString();
  // Painted before the start-up's first step, the server's creation.
  EXPECT_LE(*vigia.pintadaEn, primerPaso) << llamadas.join(u' ').toStdString();
  EXPECT_FALSE(vigia.iniciarHabilitadoAlPintar);
}

TEST_F(Ventana, LaEntradaQueLlegaDuranteElArranqueNoSeAtiende) {
  // Built and exposed first, so the events posted by the factory below arrive in the middle of
  // Carga.
  v();
  Respondedor r;
  // A click on the greyed "Iniciar" while the checks work; it waits in the queue.
  catalogo.Registra(clases::kLectorRegistro, [this] {
    const QPoint centro = Iniciar()->rect().center();
    const QPoint global = Iniciar()->mapToGlobal(centro);
    // postEvent queues the event and takes ownership of it. A click needs both the press and the
    // release.
    QCoreApplication::postEvent(Iniciar(), new QMouseEvent(QEvent::MouseButtonPress, centro, global,
                                                           Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(Iniciar(), new QMouseEvent(QEvent::MouseButtonRelease, centro, global,
                                                           Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    return std::make_unique<pruebas::LectorFalso>(escena);
  });
  v().Carga();
  // Runs the event loop, so a click still waiting in the queue would be delivered now and show up
  // in the checks below.
  QTest::qWait(50);

  EXPECT_TRUE(v().Lista());
  EXPECT_TRUE(Iniciar()->isEnabled());
  EXPECT_TRUE(r.cajas.empty());
  EXPECT_TRUE(escena->escrituras.empty());
  EXPECT_EQ(Estado()->text(), QStringLiteral("De click en Iniciar para actualizar de la base de datos"));

  // The same click on the ready window starts the run.
  QTest::mouseClick(Iniciar(), Qt::LeftButton);
  EXPECT_EQ(r.cajas.size(), 1u);
  EXPECT_EQ(escena->escrituras.size(), 1u);
}

TEST_F(Ventana, CorridaCompletaMuestraElResultadoConElTituloDeLaVentana) {
  // A script file, so the runner lets events through while it works.
  entorno.PonTexto(kRutaScriptDos, QStringLiteral("SELECT 1\r\nGO\r\nSELECT 2\r\n"));
  v().Carga();
  QSet<int> punteros;
  QTimer muestreo;
  // A zero timer fires on each pass of the event loop, so it samples the pointer whenever the
  // runner lets events through. A set will do, as it matters whether the shape appeared and not
  // how often.
  QObject::connect(&muestreo, &QTimer::timeout, [&] { punteros.insert(v().cursor().shape()); });
  muestreo.start(0);
  Respondedor r;
  // Both start at the values that fail, so the test cannot pass if the hook does not run.
  bool relojAlAbrir = true;
  int avanceAlAbrir = 0;
  r.alAbrir = [&](const Respondedor::Caja&) {
    relojAlAbrir = v().cursor().shape() == Qt::WaitCursor;
    avanceAlAbrir = Control<QProgressBar>("ProgressBar1")->value();
  };
  QTest::mouseClick(Iniciar(), Qt::LeftButton);

  ASSERT_EQ(r.cajas.size(), 1u);
  EXPECT_EQ(r.cajas[0].texto, QStringLiteral("Se actualiz\u00f3 la base de datos"));
  EXPECT_EQ(r.cajas[0].icono, QMessageBox::Information);
  EXPECT_EQ(r.cajas[0].titulo, kTitulo);
  EXPECT_EQ(r.cajas[0].botones, 1);
  EXPECT_TRUE(punteros.contains(Qt::WaitCursor));  // while the scripts ran
  EXPECT_FALSE(relojAlAbrir);
  EXPECT_EQ(avanceAlAbrir, 100);
  EXPECT_EQ(Estado()->text(), QStringLiteral("Completada la Actualizaci\u00f3n"));
  // "Iniciar" stays disabled after a complete run; leaving is what remains.
  EXPECT_FALSE(Iniciar()->isEnabled());
  EXPECT_TRUE(Salir()->isEnabled());
  EXPECT_TRUE(Salir()->isVisible());
  EXPECT_TRUE(v().isVisible());

  QTest::mouseClick(Salir(), Qt::LeftButton);
  EXPECT_FALSE(v().isVisible());
  EXPECT_EQ(escena->llamadasServidor.last(), QStringLiteral("DisConnect"));
  EXPECT_FALSE(escena->conectado);
  EXPECT_EQ(v().ComoTermino(), Desenlace::SinErrores);
}

TEST_F(Ventana, ComoTerminaAlSalirSinCorrerOTrasUnaCorridaConErrores) {
  {
    SCOPED_TRACE("lista, sin correr");
    Mundo t;
    t.ListoParaArrancar();
    // Each block has its own world, declared before the window so that it outlives it. This local
    // `v` hides the fixture's v().
    frmActualiza v(t.entorno, t.bitacora, t.catalogo);
    v.Muestra();
    v.Carga();
    ASSERT_TRUE(v.Lista());
    QTest::mouseClick(v.findChild<QPushButton*>(QStringLiteral("cmdSalir")), Qt::LeftButton);
    EXPECT_FALSE(v.isVisible());
    EXPECT_EQ(v.ComoTermino(), Desenlace::SalioSinCorrer);
  }
  {
    SCOPED_TRACE("corrida con errores");
    Mundo t;
    t.ListoParaArrancar();
    // The scripts have no fault set; the failed write alone must turn the outcome into ConErrores.
    t.escena->falloEscritura = Fallo{5002, QStringLiteral("sin acceso")};
    frmActualiza v(t.entorno, t.bitacora, t.catalogo);
    v.Muestra();
    v.Carga();
    Respondedor r;
    v.findChild<QPushButton*>(QStringLiteral("cmdIniciar"))->click();
    ASSERT_EQ(r.cajas.size(), 1u);
    EXPECT_TRUE(r.cajas[0].texto.startsWith(QStringLiteral("Verificar el log")));
    QTest::mouseClick(v.findChild<QPushButton*>(QStringLiteral("cmdSalir")), Qt::LeftButton);
    EXPECT_FALSE(v.isVisible());
    EXPECT_EQ(v.ComoTermino(), Desenlace::ConErrores);
  }
}

TEST_F(Ventana, UnSegundoClicMientrasProcesaEventosNoRepiteLaCorrida) {
  v().Carga();
  Respondedor r;
  // Lands while the handler lets pending events through, "Iniciar" still enabled.
  QMetaObject::invokeMethod(Iniciar(), &QPushButton::click, Qt::QueuedConnection);
  Iniciar()->click();

  EXPECT_EQ(r.cajas.size(), 1u);
  EXPECT_EQ(escena->escrituras.size(), 1u);  // one date stamp: one run
}

TEST_F(Ventana, CerrarDuranteLaCorridaEsperaAQueTermine) {
  // A script file, so the runner lets events through while it works.
  entorno.PonTexto(kRutaScriptDos, QStringLiteral("SELECT 1\r\nGO\r\nSELECT 2\r\n"));
  v().Carga();
  Respondedor r;
  // Both start at the failing values, as the hook may not run.
  bool abiertaConLaCaja = false;
  bool desconectadaConLaCaja = true;
  r.alAbrir = [&](const Respondedor::Caja&) {
    abiertaConLaCaja = v().isVisible();
    desconectadaConLaCaja = escena->llamadasServidor.contains(QStringLiteral("DisConnect"));
  };
  // Closes at the runner's first pass: "Salir" is hidden once the run has begun.
  bool pedido = false;
  QTimer vigia;
  QObject::connect(&vigia, &QTimer::timeout, [&] {
    // `pedido` limits this to one close: once the window has gone, "Salir" is not visible either
    // and the condition would hold again.
    if (pedido || Salir()->isVisible()) return;
    pedido = true;
    v().close();
  });
  vigia.start(0);
  Iniciar()->click();

  // Shows that the close was asked for during the run; without it the checks below could pass with
  // nothing tested.
  ASSERT_TRUE(pedido);
  ASSERT_EQ(r.cajas.size(), 1u);  // the run reached its outcome
  EXPECT_TRUE(abiertaConLaCaja);
  EXPECT_FALSE(desconectadaConLaCaja);
  EXPECT_EQ(escena->escrituras.size(), 1u);
  // ...and the window unloaded once it had returned; the run's outcome counts.
  EXPECT_FALSE(v().isVisible());
  EXPECT_EQ(escena->llamadasServidor.last(), QStringLiteral("DisConnect"));
  EXPECT_EQ(v().ComoTermino(), Desenlace::SinErrores);
}

// The pass after a progress step runs when the bar shows a new value or 10 ms
// have gone by since the last one; otherwise pending events wait.
TEST_F(Ventana, LaPasadaDeEventosSoloConOtroValorOTras10ms) {
  v().Carga();
  // Called through the Pantalla interface, so the test drives single steps without a run.
  Pantalla& p = v();
  int llegados = 0;
  // Each queued call adds one when a pass delivers it, so `llegados` shows whether a pass took
  // place.
  auto encola = [&] { QMetaObject::invokeMethod(&v(), [&] { ++llegados; }, Qt::QueuedConnection); };
  // The bar shows a new value each time, so each step gets its pass and the count follows the
  // value: 1, 2, 3.
  for (int valor = 1; valor <= 3; ++valor) {
    encola();
    p.EstableceAvance(static_cast<float>(valor));
    p.ProcesaEventos();
    EXPECT_EQ(llegados, valor);
  }
  // The same value at once: no pass. A loaded machine may take 10 ms between
  // two calls, so only a try that stayed well inside them counts.
  bool comprobado = false;
  for (int intento = 0; intento < 50 && !comprobado; ++intento) {
    QElapsedTimer reloj;
    reloj.start();
    // A value not shown before (10, 11, up to 59) forces a pass, which restarts the 10 ms interval
    // for the call being tested.
    p.EstableceAvance(static_cast<float>(10 + intento));
    p.ProcesaEventos();
    const int antes = llegados;
    encola();
    p.ProcesaEventos();
    // Timed from before that pass, so under 5 ms here means that even less has gone by since it,
    // well inside the 10 ms.
    const bool dentro = reloj.elapsed() < 5;
    if (dentro) {
      EXPECT_EQ(llegados, antes);
    }
    comprobado = dentro;
    // Delivers the call left waiting, so the next try begins with an empty queue.
    QCoreApplication::processEvents();
  }
  // Fails when none of the 50 tries was quick enough, so the check cannot be skipped unnoticed.
  EXPECT_TRUE(comprobado);
  // The same value 10 ms later: the pass runs.
  const int antes = llegados;
  encola();
  // qSleep blocks without processing events, unlike qWait, so the call is still queued when the 15
  // ms are over.
  QTest::qSleep(15);
  p.ProcesaEventos();
  EXPECT_EQ(llegados, antes + 1);
}

TEST_F(Ventana, SalirOCerrarEnLaPasadaDeIniciarNoEmpiezaLaCorrida) {
  struct Caso {
    const char* nombre;
    std::function<void()> pide;
  };
  // The lambdas look up the button and the window when called, so they reach the one rebuilt for
  // their case.
  const std::vector<Caso> casos = {
      {"clic en Salir",
       [this] { QMetaObject::invokeMethod(Salir(), &QPushButton::click, Qt::QueuedConnection); }},
      {"cierre de la ventana",
       [this] { QMetaObject::invokeMethod(&v(), &QWidget::close, Qt::QueuedConnection); }},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    // The previous window goes before the list is cleared, so a "DisConnect" found below belongs
    // to this case.
    v_.reset();
    escena->llamadasServidor.clear();
    v().Carga();
    ASSERT_TRUE(v().Lista());
    Respondedor r;
    // Queued before the click, so it lands in the handler's one event pass.
    caso.pide();
    Iniciar()->click();

    EXPECT_TRUE(escena->Ejecutados().isEmpty()) << escena->Ejecutados().join(u' ').toStdString();
    EXPECT_TRUE(escena->escrituras.empty());
    EXPECT_TRUE(r.cajas.empty());
    EXPECT_FALSE(v().isVisible());
    EXPECT_EQ(escena->llamadasServidor.last(), QStringLiteral("DisConnect"));
    // The same outcome as leaving without a click on "Iniciar": the request to leave wins over the
    // run.
    EXPECT_EQ(v().ComoTermino(), Desenlace::SalioSinCorrer);
  }
}

TEST_F(Ventana, FalloAlDesconectarSeMuestraYLaVentanaSeCierraIgual) {
  v().Carga();
  // Set after Carga, so the start-up passes and the failure comes when the window disconnects.
  escena->falloDesconexion = Fallo{3146, QStringLiteral("Conexi\u00f3n perdida")};
  Respondedor r;
  QTest::mouseClick(Salir(), Qt::LeftButton);
  ASSERT_EQ(r.cajas.size(), 1u);
  EXPECT_EQ(r.cajas[0].texto, QStringLiteral("Conexi\u00f3n perdida"));
  EXPECT_EQ(r.cajas[0].icono, QMessageBox::Critical);
  EXPECT_EQ(r.cajas[0].titulo, QStringLiteral("ActualizaZEFI2_9_6_1"));
  EXPECT_FALSE(v().isVisible());
}

// Renders the ready window; with ZEFI_CAPTURA set, the image is saved there
// so it can be looked at (tools/captura-ventana.sh).
TEST_F(Ventana, ImagenDeLaVentanaLista) {
  v().Carga();
  ASSERT_TRUE(v().Lista());
  const QImage imagen = v().grab().toImage();
  ASSERT_EQ(imagen.size(), QSize(434, 155) * imagen.devicePixelRatio());
  const qreal r = imagen.devicePixelRatio();
  // Turns design coordinates into image pixels: with a ratio of 2, (16, 52) is read at (32, 104).
  auto color = [&](int x, int y) { return QColor(imagen.pixel(qRound(x * r), qRound(y * r))); };
  EXPECT_EQ(color(2, 2), QColor(1, 159, 79));        // window
  // Beyond the frames, which end at x = 8 + 417 = 425 and y = 104 + 41 = 145.
  EXPECT_EQ(color(430, 150), QColor(1, 159, 79));    // window, bottom right
  // Left of the bar, which begins at x = 8 + 24 = 32, and above it, at y = 40 + 24 = 64.
  EXPECT_EQ(color(16, 52), QColor(204, 204, 204));   // Frame1, above the bar
  EXPECT_EQ(color(16, 135), QColor(204, 204, 204));  // Frame2, left of the buttons

  const QByteArray destino = qgetenv("ZEFI_CAPTURA");
  // Unset and empty are treated alike: no image is written.
  if (!destino.isEmpty()) {
    EXPECT_TRUE(imagen.save(QString::fromLocal8Bit(destino), "PNG"));
  }
}

}  // namespace
}  // namespace zefi
