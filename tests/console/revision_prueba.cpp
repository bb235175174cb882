// The check-only start on Mundo: the start-up's own checks give the lines
// and the exit status, and nothing is written, started or sent.
#include "console/revision.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QFileInfo>

#include <unistd.h>

#include <functional>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "fakes/mundo.h"
#include "platform/bloqueo.h"
#include "platform/errores.h"
#include "registration/registra_dlls.h"

namespace zefi {
namespace {

using pruebas::Mundo;

// The host side of a check-only start on the drive folder `tmp`: an empty
// registry file in it, sh as the interpreter.
Ajustes AjustesEn(const QTemporaryDir& tmp) {
  QFile reg(tmp.filePath(QStringLiteral("zefi.reg")));
  // Opening for writing is what creates the empty file. The expectation is not fatal because a
  // fatal one returns without a value, which a function that returns Ajustes cannot do.
  EXPECT_TRUE(reg.open(QIODevice::WriteOnly));
  reg.close();
  Ajustes ajustes;
  ajustes.carpetaUnidades = tmp.path();
  ajustes.archivoRegistro = reg.fileName();
  ajustes.interprete = {QStringLiteral("sh")};
  return ajustes;
}

// One row of the first table. `prepara` departs from a world that is ready to start, and `salida`
// is what Revisa must return for it. The test compares `linea` with startsWith, so it has to begin
// at the line's first character, mark and padding included, and may stop before the line ends.
struct Caso {
  const char* nombre;
  std::function<void(Mundo&)> prepara;
  int salida;
  QString linea;  // a line of the report that holds this text
};

// Each case runs on a Mundo of its own but shares the host folder and `ajustes`. Besides its own
// line and status, each case must satisfy the checks at the end of the loop: a closing line with
// the same status, no writing call on the host and no execution at the server.
TEST(Revisa, LineasYSalidaSinEscribirNada) {
  // The host side of the checks: a drive folder with the log folder, a
  // registry file, an interpreter found on PATH.
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  // mkpath also makes the parents, so this one call gives the folder `c` that the link below
  // points to.
  ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("c/ZEFI/Actualizacion ZEFI 2.9.6.1")));
  Ajustes ajustes = AjustesEn(tmp);
  // The first argument is the target and the second the link: `c:` becomes a name for `c`, both
  // inside the temporary folder.
  ASSERT_TRUE(QFile::link(tmp.filePath(QStringLiteral("c")), tmp.filePath(QStringLiteral("c:"))));
  // The case "scripts contados" expects this name in its line, so the two change together.
  ajustes.codigoPagina = "windows-1252";

  // Puts a tiny file for each name in kDllsComponentes, so that the check for missing DLLs has
  // nothing to tell. A case that leaves this out also gets that warning, as "faltan DLL" does on
  // purpose.
  auto dlls = [](Mundo& m) {
    for (const char16_t* dll : kDllsComponentes)
      m.entorno.PonArchivo(QStringLiteral("C:\\ZEFI\\EJECUTABLES\\Componentes\\") + QString::fromUtf16(dll), "MZ");
  };
  // The lambdas capture `dlls` by reference, so the table must not outlive this test body.
  const std::vector<Caso> casos = {
      {"lista", dlls, 0,
       QStringLiteral(
           "[aviso  ] Script de la base de datos dos: C:\\ScriptAll2_9_6_1_Vudodiziz.sql no est\u00e1; "
           "se aplicar\u00eda el script incluido en el programa.")},
      {"scripts contados",
       [&](Mundo& m) {
         dlls(m);
         // The first text is for database two and the second for database one. The expected line
         // is about the second: X, GO and Y are 3 lines ending in LF, and the GO parts them into 2
         // batches, X and Y. The other text has five lines ending in CRLF, so a swap of the two
         // would show.
         m.ConScripts(QStringLiteral("A\r\nGO\r\nB\r\nC\r\nGO"), QStringLiteral("X\nGO\nY\n"));
       },
       0,
       QStringLiteral(
           "[bien   ] Script de la base de datos uno: C:\\ScriptAll2_9_6_1_ZEFICT.sql, c\u00f3digo de "
           "p\u00e1gina windows-1252, l\u00edneas terminadas en LF, 3 l\u00edneas, 2 lotes, el m\u00e1s "
           "largo de 3 caracteres (l\u00ednea 1).")},
      {"script que otros pueden cambiar",
       [&](Mundo& m) {
         dlls(m);
         m.ConScripts(QStringLiteral("A\r\nGO"), QStringLiteral("B\r\nGO"));
         // The mark alone does not decide the status. This is an "aviso" like the one in "lista",
         // which ends with 0, but here the start-up would write to the error log, so the status is
         // 1.
         m.entorno.PonOtrosQuePuedenCambiar(Mundo::kRutaScriptDos,
                                            {QStringLiteral("Usuarios autentificados")});
       },
       1,  // its line goes to the error log
       QStringLiteral(
           "[aviso  ] Script de la base de datos dos: C:\\ScriptAll2_9_6_1_Vudodiziz.sql: lo pueden "
           "cambiar, adem\u00e1s de los administradores, Usuarios autentificados; se aplicar\u00eda "
           "igual, con esta l\u00ednea en el log de errores. LEAME.txt dice c\u00f3mo cerrarlo.")},
      {"servidor en proceso que otros pueden cambiar",
       [&](Mundo& m) {
         dlls(m);
         // The catalog is given a function that lists the files of its in-process servers. Only
         // the path matters here: no such file is put in the in-memory host, just the entry below
         // that says who can change it.
         m.catalogo.PonArchivosServidores([] { return QStringList{QStringLiteral("D:\\Sis\\cifra.dll")}; });
         m.entorno.PonOtrosQuePuedenCambiar(QStringLiteral("D:\\Sis\\cifra.dll"),
                                            {QStringLiteral("EQ\\ana")});
       },
       1,  // the start-up logs it
       QStringLiteral(
           "[aviso  ] Componentes: el componente D:\\Sis\\cifra.dll lo pueden cambiar, adem\u00e1s de "
           "los administradores, EQ\\ana; se usar\u00eda igual, como administrador. LEAME.txt dice "
           "c\u00f3mo cerrarlo. El arranque lo dir\u00eda en el log de errores.")},
      {"carpeta de las DLL que otros pueden cambiar",
       [&](Mundo& m) {
         dlls(m);
         // The entry is for the folder itself and not for a DLL in it, since whoever can add or
         // remove files there can swap a DLL without having rights on the old one.
         m.entorno.PonOtrosQuePuedenCambiar(QStringLiteral("C:\\ZEFI\\EJECUTABLES\\Componentes"),
                                            {QStringLiteral("Todos")});
       },
       1,
       QStringLiteral(
           "[aviso  ] DLL de componentes: en la carpeta C:\\ZEFI\\EJECUTABLES\\Componentes pueden "
           "poner o quitar archivos, adem\u00e1s de los administradores, Todos; sus componentes se "
           "usar\u00edan igual, como administrador. LEAME.txt dice c\u00f3mo cerrarla. El arranque lo "
           "dir\u00eda en el log de errores.")},
      {"otra maquina",
       [&](Mundo& m) {
         dlls(m);
         // The name has to differ from the server of database two, which the expected line gives
         // as SERVIDOR. Status 2 means that the start would stop, where 1 means that it would go
         // on and log something.
         m.entorno.PonNombreEquipo(QStringLiteral("OTRA"));
       },
       2,
       QStringLiteral("[FALLA  ] Equipo: este equipo es OTRA, pero el servidor de la base de datos dos "
                      "(DatosServerDos) es SERVIDOR.")},
      // The start stops at the machine check: what a later check finds is
      // told, but a start would not get there.
      {"otra maquina y un script que la corrida rechaza",
       [&](Mundo& m) {
         dlls(m);
         m.entorno.PonNombreEquipo(QStringLiteral("OTRA"));
         // The same empty script gives status 1 when it is the only finding, as in the singular
         // case below. Here the machine check has already stopped the start, so the script's line
         // is marked "no llega" and the status stays 2.
         m.entorno.PonArchivo(Mundo::kRutaScriptUno, QByteArray());
       },
       2, QStringLiteral("[no llega] Script de la base de datos uno: C:\\ScriptAll2_9_6_1_ZEFICT.sql")},
      {"falta la base uno",
       [&](Mundo& m) {
         dlls(m);
         // The assignment replaces the whole set of names, which leaves the server with database
         // two alone.
         m.escena->basesDatos = {Mundo::kBaseDos};
       },
       2,
       QStringLiteral(
           "[FALLA  ] Bases de datos: No se encuentra la base de datos ZEFICT / No se realizar\u00e1 "
           "la actualizacion en la base de datos")},
      {"falla el login",
       [&](Mundo& m) {
         dlls(m);
         // With the kind "Connect" only the connection calls are counted, so 1 means the first
         // connection however many creations and registry reads come before it. The failure's text
         // must come out at the end of the report line.
         m.escena->contador.FallaLlamada(1, Fallo{18456, QStringLiteral("Login failed for user 'sa'.")},
                                         QStringLiteral("Connect"));
       },
       2,
       QStringLiteral("[FALLA  ] Bases de datos: Error al verificar las bases de datos. Descripci\u00f3n del "
                      "error: Login failed for user 'sa'.")},
      {"script que la corrida rechaza",
       [&](Mundo& m) {
         dlls(m);
         // The bytes are the UTF-16LE mark, a whole "A" and then half a character, so decoding
         // fails before the first line is complete: 0 lines and 0 batches. The literal is split
         // because "A" is a hex digit and would be taken into the escape before it. The length 5
         // is given because the text holds a zero byte.
         m.entorno.PonArchivo(Mundo::kRutaScriptDos, QByteArray("\xFF\xFE" "A\0\r", 5));
       },
       1,
       QStringLiteral("[FALLA  ] Script de la base de datos dos: C:\\ScriptAll2_9_6_1_Vudodiziz.sql, "
                      "UTF-16LE, 0 l\u00edneas, 0 lotes antes; la actualizaci\u00f3n no seguir\u00eda: Error "
                      "al ejecutar el "
                      "Query. Descripci\u00f3n del error: ")},
      // regsvr32 fails silently: the run neither knows nor logs it.
      {"faltan DLL", [](Mundo&) {}, 0,
       QStringLiteral(
           "[aviso  ] DLL de componentes: faltan en C:\\ZEFI\\EJECUTABLES\\Componentes\\: DKEVA.dll, "
           "NKEVA.dll, KEVADCotOI0405.dll, KEVANCotOI0405.dll, KEVAUCotOI0405.dll, HERRAMIENTAS.dll; "
           "regsvr32 no las registrar\u00eda, sin que la actualizaci\u00f3n lo sepa ni lo registre.")},
      // The start-up logs a failed registration, then clears its flag once
      // its checks pass; the status tells the log all the same.
      {"RegDLL.bat de solo lectura",
       [&](Mundo& m) {
         dlls(m);
         // The last two arguments are hidden and read-only. The in-memory host then refuses the
         // batch file with permission denied, in PruebaLote as in IniciaLote. The line is a
         // "FALLA", yet the status is 1, because a start would still go on.
         m.entorno.PonArchivo(QStringLiteral("C:\\RegDLL.bat"), "x", false, true);
       },
       1,
       QStringLiteral(
           "[FALLA  ] Registro de las DLL: Error al registrar las DLL's. Descripci\u00f3n del error: "
           "Permiso denegado")},
      {"el lote no se podr\u00eda poner",
       [&](Mundo& m) {
         dlls(m);
         // Here the trial itself is told to fail, with no file in the way. The expected text is
         // the closing line, whose count must include this check.
         m.entorno.FallaEn(QStringLiteral("PruebaLote"), errores::Crea(errores::kAccesoRuta, QStringLiteral("C:\\RegDLL.bat")));
       },
       1,
       QStringLiteral("ActualizaZEFI2_9_6_1 --revisar: la actualizaci\u00f3n empezar\u00eda, pero 1 de las "
                      "revisiones muestra algo que registrar\u00eda como error (salida 1).")},
      {"una sola revisi\u00f3n en singular",
       [&](Mundo& m) {
         dlls(m);
         // One empty script makes one check with something to log, so the closing line needs the
         // singular "muestra".
         m.entorno.PonArchivo(Mundo::kRutaScriptUno, QByteArray());
       },
       1,
       QStringLiteral("ActualizaZEFI2_9_6_1 --revisar: la actualizaci\u00f3n empezar\u00eda, pero 1 de las "
                      "revisiones muestra algo que registrar\u00eda como error (salida 1).")},
      {"dos revisiones en plural",
       [&](Mundo& m) {
         dlls(m);
         // With both scripts empty the count is 2 and the verb must change to "muestran"; the
         // status stays 1, as it does not grow with the count.
         m.entorno.PonArchivo(Mundo::kRutaScriptUno, QByteArray());
         m.entorno.PonArchivo(Mundo::kRutaScriptDos, QByteArray());
       },
       1,
       QStringLiteral("ActualizaZEFI2_9_6_1 --revisar: la actualizaci\u00f3n empezar\u00eda, pero 2 de las "
                      "revisiones muestran algo que registrar\u00eda como error (salida 1).")},
      {"el componente no se crea", [](Mundo& m) { m.catalogo.Quita(clases::kServidorSql); }, 2,
       QStringLiteral("[FALLA  ] Componente SQLDMO.SQLServer: no se crea: ")},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    Mundo m;
    // The world is made ready first and changed afterwards, so what the case sets is the last
    // word.
    m.ListoParaArrancar();
    caso.prepara(m);
    QStringList lineas;
    // Revisa gives its lines one at a time through the callback; they are kept in order because
    // the closing line is looked for at the end.
    const int salida =
        Revisa(m.entorno, m.catalogo, ajustes, [&](const RenglonRevision& r) { lineas << r.Texto(); });
    EXPECT_EQ(salida, caso.salida) << lineas.join(u'\n').toStdString();
    bool hallada = false;
    for (const QString& l : lineas) hallada = hallada || l.startsWith(caso.linea);
    EXPECT_TRUE(hallada) << "expected a line starting: " << caso.linea.toStdString() << "\nfound:\n"
                         << lineas.join(u'\n').toStdString();
    // Fatal, because last() must not be called on an empty list.
    ASSERT_FALSE(lineas.isEmpty());
    EXPECT_TRUE(lineas.last().endsWith(QStringLiteral("(salida %1). No se escribi\u00f3 nada.").arg(caso.salida)));
    // The in-memory host notes a call on entry, before it can be refused, so even an attempt to
    // write that failed would be found here. PruebaLote is not in the list because it only asks.
    for (const QString& llamada : m.entorno.Llamadas())
      for (const char* escritura : {"CreaArchivo", "AgregaArchivo", "BorraArchivo", "IniciaLote"})
        EXPECT_FALSE(llamada.startsWith(QLatin1String(escritura))) << llamada.toStdString();
    // Only executions are forbidden: connecting, looking up databases and reading rows ("Query")
    // are part of the checks.
    for (const QString& llamada : m.escena->llamadasServidor)
      EXPECT_FALSE(llamada.startsWith(QLatin1String("Execute"))) << llamada.toStdString();
  }
}

// Looks at the same installation twice, first with nobody holding its lock and then while this
// test holds it. The lock is a real one on the host, next to the registry file in the temporary
// folder.
TEST(Revisa, UnaCorridaEnCursoEsUnaRevisionFallidaYNoSeToma) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const Ajustes ajustes = AjustesEn(tmp);
  // Each look gets a new Mundo, so the lock in the shared folder is the only thing that can make
  // the second report differ from the first.
  auto revisa = [&] {
    Mundo m;
    m.ListoParaArrancar();
    QStringList lineas;
    const int salida =
        Revisa(m.entorno, m.catalogo, ajustes, [&](const RenglonRevision& r) { lineas << r.Texto(); });
    return std::pair{salida, lineas};
  };

  const auto [libre, lineasLibre] = revisa();
  ASSERT_FALSE(lineasLibre.isEmpty());
  EXPECT_TRUE(lineasLibre.first().startsWith(QStringLiteral("[bien   ] Otra corrida: ninguna est\u00e1 en curso (bloqueo ")))
      << lineasLibre.first().toStdString();
  EXPECT_FALSE(QFile::exists(ajustes.archivoRegistro + QStringLiteral(".bloqueo"))) << "the look makes no lock file";

  // Kept in a variable up to the end of the test, because the second look and the last expectation
  // both need the lock to be held.
  bloqueo::Toma corrida = bloqueo::TomaInstalacion(ajustes);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<bloqueo::Cerrojo>>(corrida));
  const auto [salida, lineas] = revisa();
  // A status apart from 1 and 2, so that a caller can tell a busy installation from a failed
  // check.
  EXPECT_EQ(salida, 75);
  ASSERT_FALSE(lineas.isEmpty());
  // canonicalFilePath gives an empty text for a file that does not exist, so the expected path can
  // only be built now that the lock is taken. The process number is this test's own, as it is the
  // holder.
  EXPECT_EQ(lineas.first(), QStringLiteral("[FALLA  ] Otra corrida: la actualizaci\u00f3n ya est\u00e1 en curso en esta "
                                           "instalaci\u00f3n (bloqueo ") +
                                QFileInfo(ajustes.archivoRegistro + QStringLiteral(".bloqueo")).canonicalFilePath() +
                                QStringLiteral(", proceso %1); un arranque ahora terminar\u00eda sin hacer nada "
                                               "(salida 75).")
                                    .arg(::getpid()));
  EXPECT_TRUE(lineas.last().startsWith(QStringLiteral(
      "ActualizaZEFI2_9_6_1 --revisar: la actualizaci\u00f3n no empezar\u00eda (otra corrida est\u00e1 en curso, "
      "proceso %1")
                                           .arg(::getpid())))
      << lineas.last().toStdString();
  // A start would not get further: no later check is a failure.
  for (const QString& l : lineas.mid(1, lineas.size() - 2))
    EXPECT_TRUE(l.startsWith(QStringLiteral("[no llega] "))) << l.toStdString();
  // The run still holds it: the look took nothing.
  EXPECT_TRUE(std::holds_alternative<bloqueo::Ocupado>(bloqueo::TomaInstalacion(ajustes)));
}

// Whether the update is already there: the row that its own INSERT adds
// (second value "2.9.6.1") in each database, read and never executed; a
// table that cannot be read cannot tell; without the databases nothing is
// asked.
struct CasoAplicada {
  const char* nombre;
  std::function<void(Mundo&)> prepara;
  // Expected answer for each database, two before one: true or false when the table was read,
  // nullopt when it could not be told.
  std::optional<bool> dos, uno;
  // Besides being compared with the line's result, "no llega" makes the test expect no queries at
  // all.
  const char* resultado;
};

// Follows the one report line named "aplicada" and checks both its answers and the queries that
// led to them.
TEST(Revisa, AplicadaLeeActualizacionEnCadaBase) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const Ajustes ajustes = AjustesEn(tmp);
  const QStringList fila = {QStringLiteral("2013-10-08 10:00:00"), QStringLiteral("2.9.6.1"), QStringLiteral("x")};
  const std::vector<CasoAplicada> casos = {
      {"ninguna", [](Mundo&) {}, false, false, "bien"},
      {"solo la dos, entre otras versiones",
       [&](Mundo& m) {
         // The matching row comes second, so the search must go past a row of another version.
         // Database one has only the other version and must give false, not nullopt.
         m.escena->filas[Mundo::kBaseDos] = {{QStringLiteral("d"), QStringLiteral("2.9.6.0")}, fila};
         m.escena->filas[Mundo::kBaseUno] = {{QStringLiteral("d"), QStringLiteral("2.9.6.0")}};
       },
       true, false, "bien"},
      {"la version en otra columna no cuenta",
       [&](Mundo& m) { m.escena->filas[Mundo::kBaseUno] = {{QStringLiteral("2.9.6.1")}}; }, false, false, "bien"},
      {"la tabla no se lee",
       [&](Mundo& m) {
         // Database two does hold the row, but the failure goes by a piece of the query's text,
         // which is the same for both databases. Neither can be read, so both answers are nullopt.
         m.escena->filas[Mundo::kBaseDos] = {fila};
         m.FallaLote(QStringLiteral("ACTUALIZACION"), Fallo{208, QStringLiteral("Invalid object name")});
       },
       std::nullopt, std::nullopt, "aviso"},
      {"falta la base uno", [](Mundo& m) { m.escena->basesDatos = {Mundo::kBaseDos}; }, std::nullopt, std::nullopt,
       "no llega"},
  };
  for (const CasoAplicada& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    Mundo m;
    m.ListoParaArrancar();
    caso.prepara(m);
    std::optional<RenglonRevision> aplicada;
    Revisa(m.entorno, m.catalogo, ajustes, std::function<void(const RenglonRevision&)>([&](const RenglonRevision& r) {
             if (r.nombre == QLatin1String("aplicada")) aplicada = r;
           }));
    // Both the line and the answers in it must be there before they are read below, even when the
    // start would not get that far.
    ASSERT_TRUE(aplicada && aplicada->aplicada);
    // These compare optionals, so a "cannot tell" does not pass for a false.
    EXPECT_EQ(aplicada->aplicada->dos.aplicada, caso.dos);
    EXPECT_EQ(aplicada->aplicada->uno.aplicada, caso.uno);
    EXPECT_EQ(aplicada->resultado, QLatin1String(caso.resultado)) << aplicada->texto.toStdString();
    QStringList lecturas;
    for (const QString& llamada : m.escena->llamadasServidor) {
      EXPECT_FALSE(llamada.startsWith(QLatin1String("Execute"))) << llamada.toStdString();
      if (llamada.startsWith(QLatin1String("Query "))) lecturas << llamada;
    }
    // Database one first: the checks leave the connection there.
    const QStringList ambas = {QStringLiteral("Query ZEFICT|SELECT * FROM ACTUALIZACION"),
                               QStringLiteral("Query Vudodiziz|SELECT * FROM ACTUALIZACION")};
    // In the case of the unreadable table both queries are expected too: a failure in database one
    // must not keep database two from being asked.
    EXPECT_EQ(lecturas, caso.resultado == QLatin1String("no llega") ? QStringList() : ambas);
  }
}

}  // namespace
}  // namespace zefi
