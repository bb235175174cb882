// A fault sweep over a whole program start, on the one test world: the load,
// "Iniciar", the update run and the unload, driven as the window drives them.
// A clean run counts every call that can fail, host operations and component
// calls alike; then the program runs once more for each of them with that
// one call failing, and once more for each server batch failing with a
// number that is not tolerated and with one that is. Whatever fails, the
// program must end in one of the window's end states, gain at most the one
// log entry that the failing operation owns, never run a text twice nor go
// on with a database after a failure that is not tolerated, and change
// nothing in the registry but FechaEncript.
#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "console/actualizacion.h"
#include "fakes/impresion.h"
#include "fakes/mundo.h"
#include "platform/errores.h"
#include "scripts/textos.h"

namespace zefi {
namespace {

using pruebas::ContadorFallos;
using pruebas::Mundo;
using pruebas::PantallaFalsa;

// Database two by its file (a lower-case "go" and an "EXIT" among its
// separators); database one by its file until its second batch is refused
// with 2705, then by the embedded texts. So a clean run reads both files,
// applies the embedded texts too, and ends well.
const QString kTextoDos = QStringLiteral(
    "UPDATE dos SET a = 1\r\nGO\r\nUPDATE dos SET b = 2\r\nUPDATE dos SET c = 3\r\ngo\r\nEXIT\r\n"
    "UPDATE dos SET d = 4\r\n");
const QString kTextoUno = QStringLiteral(
    "UPDATE uno SET a = 1\r\nGO\r\nUPDATE uno SET lote_rechazado = 1\r\nGO\r\nUPDATE uno SET nunca = 1\r\n");

const QString kTitulo = QStringLiteral("Actualizacion 2.9.6.1 Correciones a Programas Preaprobados");
const QString kExito = QStringLiteral("Se actualiz\u00f3 la base de datos");
const QString kVerificar =
    QStringLiteral("Verificar el log de actualizaci\u00f3n\r\nEl archivo se gener\u00f3 en: ") +
    Mundo::kCarpetaLog + QStringLiteral("\r\nReporte al administrador del sistema");
const QString kLineaExito =
    QStringLiteral("Actualizaci\u00f3n de la base de datos realizada exitosamente el 08/10/2013 15:42:43");
const QString kDescripcion = QStringLiteral(". Descripci\u00f3n del error: ");

// Each log entry starts with the fake clock's date and time.
const QString kSello = QStringLiteral("08/10/2013|15:42:43|");
const QString kLogCarga = QStringLiteral("errLogFileBDAct2_9_6_1-20131008.txt");  // CarpetaLog still empty
const QString kLogCorrida = Mundo::kCarpetaLog + kLogCarga;
const QString kLogExito = Mundo::kCarpetaLog + QStringLiteral("LogFileBDAct2_9_6_1-20131008.txt");

// The error-log prefixes of the operations that run while the window loads
// and during the run.
const QStringList kPrefijosCarga = {QStringLiteral("Error al registrar las DLL's"),
                                    QStringLiteral("Error al verificar el nombre de la m\u00e1quian"),
                                    QStringLiteral("Error al verificar las bases de datos")};
const QStringList kPrefijosCorrida = {
    QStringLiteral("Error al ejecutar el Query: "), QStringLiteral("Ejecuta Script manual"),
    QStringLiteral("Error en EncriptaFecha"), QStringLiteral("Error en escribeValorEnRegistry")};

bool EsTolerado(int32_t numero) {
  return numero == 4928 || numero == 2705 || numero == 2627 || numero == 547;
}

// The embedded texts of a database, in the order the fallback runs them.
QStringList Embebidos(const QString& base) {
  if (base == Mundo::kBaseDos)
    return {ScriptFondLabores(),       ScriptFondLaboresPreaprob(), ScriptPrcCesion(),
            ScriptFondosTarifaUnica(), ScriptStatusActPrincipal(),  ScriptActualizacion(),
            ScriptActPrincipalDos()};
  return {ScriptStatusActPrincipal(), ScriptActualizacion(), ScriptActPrincipalUno()};
}

bool EsEmbebido(const QString& texto) {
  return Embebidos(Mundo::kBaseDos).contains(texto) || Embebidos(Mundo::kBaseUno).contains(texto);
}

struct Corrida {
  std::unique_ptr<Mundo> m;
  ResultadoCarga carga = ResultadoCarga::Lista;

  const ContadorFallos& contador() const { return m->escena->contador; }
  // The call that failed ("" when none did) and where it stands.
  QString Fallada() const {
    return contador().Fallada() ? contador().Llamadas().at(*contador().Fallada()) : QString();
  }
  qsizetype PosicionFallada() const { return contador().Fallada().value_or(-1); }

  // The texts executed (or tried) on `base`, in order.
  QStringList Ejecutados(const QString& base) const {
    QStringList r;
    for (const QString& e : m->escena->Ejecutados())
      if (e.startsWith(base + u'|')) r << e.mid(base.size() + 1);
    return r;
  }

  // The entries of every log file whose name starts with `base`, by path;
  // an entry is the message, with its own line breaks.
  QHash<QString, QStringList> Logs(const QString& base) const {
    QHash<QString, QStringList> r;
    for (const QString& ruta : m->entorno.Archivos()) {
      if (!ruta.mid(ruta.lastIndexOf(u'\\') + 1).startsWith(base)) continue;
      QString texto = m->entorno.Texto(ruta);
      if (texto.endsWith(QStringLiteral("\r\n"))) texto.chop(2);
      QStringList& entradas = r[ruta];
      for (const QString& linea : texto.split(QStringLiteral("\r\n"))) {
        if (linea.startsWith(kSello))
          entradas << linea.mid(kSello.size());
        else if (!entradas.isEmpty())
          entradas.last() += QStringLiteral("\r\n") + linea;
        else
          entradas << linea;  // not an entry: shows up as a wrong one
      }
    }
    return r;
  }
};

std::unique_ptr<Mundo> MundoDelBarrido() {
  auto m = std::make_unique<Mundo>();
  m->ConRegistros().ConBasesDatos().ConScripts(kTextoDos, kTextoUno).ConCarpetaLog();
  m->escena->fallosLote.emplace_back(
      QStringLiteral("lote_rechazado"),
      Fallo{2705, QStringLiteral("Column names in each table must be unique")});
  return m;
}

// The program as the window runs it: the load; when it is ready, "Iniciar"
// and then "Salir" (or, after a run cut short with "Salir" hidden, closing
// the window); after a load stopped by a creation failure, "Salir", the one
// way offered; after a failed check the window unloads itself. Then the
// registration batch's interpreter ends.
Corrida CorrePrograma(int n = 0, const Fallo& fallo = {}, const QString& tipo = {}) {
  Corrida r{MundoDelBarrido()};
  r.m->escena->contador.FallaLlamada(n, fallo, tipo);
  r.carga = Carga(r.m->c);
  if (r.carga == ResultadoCarga::Lista) IniciarPulsado(r.m->c);
  Descarga(r.m->c);
  r.m->entorno.TerminaIniciados();
  return r;
}

qsizetype Cuenta(const QStringList& llamadas, const QString& llamada, qsizetype desde, qsizetype hasta) {
  qsizetype n = 0;
  for (qsizetype i = desde; i <= hasta && i < llamadas.size(); ++i)
    if (llamadas[i] == llamada) ++n;
  return n;
}

// Where the work on a database begins in the call line (its file test), -1
// when the run never came to it.
qsizetype InicioDe(const QStringList& llamadas, const QString& script) {
  for (qsizetype i = 0; i < llamadas.size(); ++i)
    if (llamadas[i].startsWith(QStringLiteral("ExisteArchivo ")) && llamadas[i].endsWith(script)) return i;
  return -1;
}

// The end states that a program start can reach, each checked whole:
//  - closed before ready: a check failed, the window unloaded at once;
//  - load stopped: a component could not be created; its description in an
//    information box, "Salir" shown, nothing run, nothing logged;
//  - run cut short: reading PathEjecutables failed; no box, "Iniciar"
//    disabled, "Salir" hidden, status text as it was;
//  - run finished: "Completada la Actualización", bar at 100, default
//    pointer, one outcome box titled with the caption ("Se actualizó la base
//    de datos" with the success entry, or the box that points to the log),
//    "Salir" enabled and shown, "Iniciar" disabled.
// A failed disconnect adds its critical box to any of them at the unload.
void CompruebaInvariantes(const Corrida& limpia, const Corrida& r, const Fallo& inyectado) {
  const Mundo& m = *r.m;
  const PantallaFalsa& p = m.pantalla;
  const QString fallada = r.Fallada();
  const qsizetype f = r.PosicionFallada();
  ASSERT_GE(f, 0) << "the chosen call was never made";
  // Up to the failure the program took the clean run's path.
  EXPECT_EQ(r.contador().Llamadas().mid(0, f), limpia.contador().Llamadas().mid(0, f));

  // A creation fails as a class that is not registered; any other call with its own failure.
  const QString descripcion = fallada.startsWith(QStringLiteral("Crea "))
                                  ? errores::Crea(errores::kNoSePuedeCrearObjeto, fallada.mid(5)).descripcion
                                  : inyectado.descripcion;

  // --- The unload always releases both components; a failed disconnect shows its box.
  EXPECT_FALSE(m.c.servidor);
  EXPECT_FALSE(m.c.lector);
  std::vector<PantallaFalsa::Mensaje> cajas = p.mensajes;
  if (fallada == QStringLiteral("DisConnect")) {
    ASSERT_FALSE(cajas.empty());
    EXPECT_EQ(cajas.back().texto, descripcion);
    EXPECT_EQ(cajas.back().icono, Icono::Critico);
    EXPECT_TRUE(cajas.back().titulo.isEmpty());
    cajas.pop_back();
  }
  for (const auto& caja : cajas) EXPECT_EQ(caja.icono, Icono::Informacion) << caja.texto.toStdString();

  // --- At most the one entry that the failing operation owns.
  const QHash<QString, QStringList> errores = r.Logs(QStringLiteral("errLogFileBDAct2_9_6_1"));
  const QHash<QString, QStringList> exitos = r.Logs(QStringLiteral("LogFileBDAct2_9_6_1"));
  qsizetype entradasError = 0;
  for (const QStringList& e : errores) entradasError += e.size();
  EXPECT_LE(entradasError, 1);
  // The log writer's own failure loses its entry and tells nobody.
  if (fallada.startsWith(QStringLiteral("AgregaArchivo "))) {
    EXPECT_EQ(entradasError, 0);
  }
  for (const QStringList& e : errores)
    for (const QString& entrada : e)
      EXPECT_TRUE(entrada.endsWith(kDescripcion + descripcion)) << entrada.toStdString();
  const QStringList enCarga = errores.value(kLogCarga);
  const QStringList enCorrida = errores.value(kLogCorrida);
  EXPECT_EQ(entradasError, enCarga.size() + enCorrida.size()) << "an entry in another log";
  auto empiezaCon = [](const QString& entrada, const QStringList& prefijos) {
    for (const QString& prefijo : prefijos)
      if (entrada.startsWith(prefijo)) return true;
    return false;
  };

  // --- The registry: read only, but for the date stamp.
  EXPECT_EQ(m.escena->registro, limpia.m->escena->registro);
  EXPECT_LE(m.escena->escrituras.size(), 1u);
  for (const auto& [valor, texto] : m.escena->escrituras) {
    EXPECT_EQ(valor, QStringLiteral("ZEFI\\FechaEncript"));
    EXPECT_EQ(texto, QStringLiteral("cifrado(08/10/2013)"));
  }

  // --- No text twice on the same database, failed tries included.
  const QStringList ejecutados = m.escena->Ejecutados();
  EXPECT_EQ(QSet<QString>(ejecutados.begin(), ejecutados.end()).size(), ejecutados.size())
      << ejecutados.join(u'\n').toStdString();

  // --- The end state.
  const bool lista = p.eventos.contains(QStringLiteral("Estado ") + kTextoListo);
  switch (r.carga) {
    case ResultadoCarga::Cerrar: {
      SCOPED_TRACE("closed before ready");
      EXPECT_FALSE(lista);
      EXPECT_EQ(p.estado, kTextoActualizando);
      EXPECT_TRUE(p.iniciarHabilitado);
      EXPECT_TRUE(p.salirVisible);
      EXPECT_EQ(p.avance, 0);
      EXPECT_TRUE(cajas.empty());  // only a database the server lacks shows one; none is injected
      ASSERT_EQ(enCarga.size(), 1);
      EXPECT_TRUE(empiezaCon(enCarga[0], kPrefijosCarga.mid(1))) << enCarga[0].toStdString();
      EXPECT_TRUE(ejecutados.isEmpty());
      EXPECT_TRUE(m.escena->escrituras.empty());
      EXPECT_TRUE(exitos.isEmpty());
      break;
    }
    case ResultadoCarga::FalloInesperado: {
      SCOPED_TRACE("load stopped");
      EXPECT_TRUE(fallada == QStringLiteral("Crea ") + clases::kServidorSql ||
                  fallada == QStringLiteral("Crea ") + clases::kLectorRegistro);
      EXPECT_FALSE(lista);
      ASSERT_EQ(cajas.size(), 1u);
      EXPECT_EQ(cajas[0].texto, descripcion);
      EXPECT_TRUE(cajas[0].titulo.isEmpty());
      EXPECT_TRUE(p.salirVisible);
      EXPECT_EQ(p.estado, kTextoActualizando);
      EXPECT_TRUE(p.iniciarHabilitado);
      EXPECT_FALSE(r.contador().Llamadas().contains(QStringLiteral("NombreEquipo")));
      QStringList archivos = m.entorno.Archivos();
      archivos.sort(Qt::CaseInsensitive);
      EXPECT_EQ(archivos, (QStringList{Mundo::kRutaScriptDos, Mundo::kRutaScriptUno}));  // nothing written
      break;
    }
    case ResultadoCarga::Lista:
      ASSERT_TRUE(lista);
      EXPECT_FALSE(p.iniciarHabilitado);
      EXPECT_EQ(p.puntero, Puntero::Normal);
      if (p.estado == kTextoCompletada) {
        SCOPED_TRACE("run finished");
        EXPECT_EQ(p.avance, 100);
        EXPECT_TRUE(p.salirHabilitado);
        EXPECT_TRUE(p.salirVisible);
        ASSERT_EQ(cajas.size(), 1u);
        EXPECT_EQ(cajas[0].titulo, kTitulo);
        // A registration failure while loading is logged but does not reach the outcome.
        EXPECT_LE(enCarga.size(), 1);
        for (const QString& e : enCarga) EXPECT_TRUE(e.startsWith(kPrefijosCarga[0])) << e.toStdString();
        if (cajas[0].texto == kExito) {
          EXPECT_FALSE(m.c.HayError);
          EXPECT_TRUE(enCorrida.isEmpty());
          const QStringList esperadas = fallada == QStringLiteral("AgregaArchivo ") + kLogExito
                                            ? QStringList()
                                            : QStringList{kLineaExito};
          EXPECT_EQ(exitos.value(kLogExito), esperadas);
          EXPECT_EQ(exitos.size(), esperadas.size());
        } else {
          EXPECT_EQ(cajas[0].texto, kVerificar);
          EXPECT_TRUE(m.c.HayError);
          EXPECT_TRUE(exitos.isEmpty());
          ASSERT_EQ(enCorrida.size(), 1);
          EXPECT_TRUE(empiezaCon(enCorrida[0], kPrefijosCorrida)) << enCorrida[0].toStdString();
        }
        // The stamp is written whatever happened before, unless its own operation logged.
        const bool falloSello = enCorrida.size() == 1 && empiezaCon(enCorrida[0], kPrefijosCorrida.mid(2));
        EXPECT_EQ(m.escena->escrituras.size(), falloSello ? 0u : 1u);
      } else {
        SCOPED_TRACE("run cut short");
        EXPECT_EQ(fallada, QStringLiteral("GetRegValue PathEjecutables"));
        EXPECT_EQ(p.estado, kTextoActualizando);
        EXPECT_TRUE(cajas.empty());
        EXPECT_FALSE(p.salirVisible);
        EXPECT_EQ(p.avance, 0);
        EXPECT_EQ(enCarga, QStringList{QStringLiteral("Error en Actualizar") + kDescripcion + descripcion});
        EXPECT_TRUE(ejecutados.isEmpty());
        EXPECT_TRUE(m.escena->escrituras.empty());
        EXPECT_TRUE(exitos.isEmpty());
      }
      break;
  }

  // --- Per database: as in the clean run up to the failure, and nothing after
  // a failure unless it was tolerated, in which case the embedded texts
  // from the first.
  const QStringList& llamadas = r.contador().Llamadas();
  const qsizetype inicioDos = InicioDe(llamadas, QStringLiteral("ScriptAll2_9_6_1_Vudodiziz.sql"));
  const qsizetype inicioUno = InicioDe(llamadas, QStringLiteral("ScriptAll2_9_6_1_ZEFICT.sql"));
  const qsizetype sello =
      inicioUno < 0 ? -1 : llamadas.indexOf(QStringLiteral("Crea ") + clases::kCifrador, inicioUno);
  struct Tramo {
    QString base;
    qsizetype desde, hasta;  // [desde, hasta) in the call line
  };
  for (const Tramo& t : {Tramo{Mundo::kBaseDos, inicioDos, inicioUno},
                         Tramo{Mundo::kBaseUno, inicioUno, sello < 0 ? llamadas.size() : sello}}) {
    SCOPED_TRACE(t.base.toStdString());
    const QStringList hechos = r.Ejecutados(t.base);
    const QStringList limpios = limpia.Ejecutados(t.base);
    if (t.desde < 0) {
      EXPECT_TRUE(hechos.isEmpty());
    } else if (f < t.desde || f >= t.hasta) {
      // Untouched by the failure; a registration that failed before setting
      // CarpetaScripts makes both files missing.
      EXPECT_EQ(hechos, m.c.CarpetaScripts == QStringLiteral("C:\\") ? limpios : Embebidos(t.base));
    } else if (fallada.startsWith(QStringLiteral("ExisteArchivo "))) {
      EXPECT_EQ(hechos, Embebidos(t.base));  // the file counts as missing
    } else {
      const qsizetype k = Cuenta(llamadas, QStringLiteral("ExecuteImmediate ") + t.base, t.desde, f);
      EXPECT_EQ(hechos.mid(0, k), limpios.mid(0, k));
      const bool tolerado = fallada.startsWith(QStringLiteral("ExecuteImmediate ")) &&
                            EsTolerado(inyectado.numero) && !EsEmbebido(hechos.value(k - 1));
      EXPECT_EQ(hechos.mid(k), tolerado ? Embebidos(t.base) : QStringList());
    }
  }
}

class Barrido : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { limpia_ = new Corrida(CorrePrograma()); }
  static void TearDownTestSuite() {
    delete limpia_;
    limpia_ = nullptr;
  }
  static const Corrida& limpia() { return *limpia_; }

 private:
  static inline Corrida* limpia_ = nullptr;
};

TEST_F(Barrido, LaCorridaLimpiaPasaPorCadaClaseDeLlamada) {
  const Corrida& r = limpia();
  const QStringList& llamadas = r.contador().Llamadas();
  // Every kind of call that can fail, so the sweep reaches each.
  for (const QString& llamada : {QStringLiteral("Crea SQLDMO.SQLServer"),
                                 QStringLiteral("Crea Funciones_ZEFI.cls_Registry"),
                                 QStringLiteral("Crea SEGURIDAD.CCrypto"),
                                 QStringLiteral("Crea SysRegistry.clsRegistry"),
                                 QStringLiteral("GetRegValue PathEjecutables"),
                                 QStringLiteral("GetRegValue DatosServerDos"),
                                 QStringLiteral("GetRegValue DatosServerUno"),
                                 QStringLiteral("EncryptDecrypt descifra"),
                                 QStringLiteral("EncryptDecrypt cifra"),
                                 QStringLiteral("WriteRegistry FechaEncript"),
                                 QStringLiteral("Connect SERVIDOR"),
                                 QStringLiteral("Databases"),
                                 QStringLiteral("Item Vudodiziz"),
                                 QStringLiteral("Item ZEFICT"),
                                 QStringLiteral("ExecuteImmediate Vudodiziz"),
                                 QStringLiteral("ExecuteImmediate ZEFICT"),
                                 QStringLiteral("DisConnect"),
                                 QStringLiteral("NombreEquipo"),
                                 QStringLiteral("IniciaLote C:\\RegDLL.bat"),
                                 QStringLiteral("ExisteArchivo ") + Mundo::kRutaScriptDos,
                                 QStringLiteral("AbreLectura ") + Mundo::kRutaScriptDos,
                                 QStringLiteral("LongitudArchivo ") + Mundo::kRutaScriptDos,
                                 QStringLiteral("LeeLinea ") + Mundo::kRutaScriptDos,
                                 QStringLiteral("ExisteArchivo ") + Mundo::kRutaScriptUno,
                                 QStringLiteral("LeeLinea ") + Mundo::kRutaScriptUno,
                                 QStringLiteral("AgregaArchivo ") + kLogExito})
    EXPECT_TRUE(llamadas.contains(llamada)) << llamada.toStdString();
  EXPECT_FALSE(r.contador().Fallada());

  // Ready, run, success box and entry, no error entry, the stamp.
  EXPECT_EQ(r.carga, ResultadoCarga::Lista);
  ASSERT_EQ(r.m->pantalla.mensajes.size(), 1u);
  EXPECT_EQ(r.m->pantalla.mensajes[0].texto, kExito);
  EXPECT_EQ(r.Logs(QStringLiteral("LogFileBDAct2_9_6_1")).value(kLogExito), QStringList{kLineaExito});
  EXPECT_TRUE(r.Logs(QStringLiteral("errLogFileBDAct2_9_6_1")).isEmpty());
  EXPECT_EQ(r.m->escena->escrituras.size(), 1u);
  // Both files batch by batch; database one's refused batch hands it to the embedded texts.
  EXPECT_EQ(r.Ejecutados(Mundo::kBaseDos),
            (QStringList{"UPDATE dos SET a = 1\r\n", "UPDATE dos SET b = 2\r\nUPDATE dos SET c = 3\r\n",
                         "UPDATE dos SET d = 4\r\n"}));
  EXPECT_EQ(r.Ejecutados(Mundo::kBaseUno),
            (QStringList{"UPDATE uno SET a = 1\r\n", "UPDATE uno SET lote_rechazado = 1\r\n"} +
             Embebidos(Mundo::kBaseUno)));
  // Nothing left behind but the logs.
  QStringList archivos = r.m->entorno.Archivos();
  archivos.sort(Qt::CaseInsensitive);
  EXPECT_EQ(archivos, (QStringList{Mundo::kRutaScriptDos, Mundo::kRutaScriptUno, kLogExito}));
}

TEST_F(Barrido, CadaLlamadaQueFalla) {
  const qsizetype total = limpia().contador().Llamadas().size();
  const Fallo inyectado = errores::Crea(errores::kErrorES, QStringLiteral("fallo inyectado"));
  for (int n = 1; n <= total; ++n) {
    const Corrida r = CorrePrograma(n, inyectado);
    SCOPED_TRACE(QStringLiteral("llamada %1: %2").arg(n).arg(r.Fallada()).toStdString());
    EXPECT_EQ(r.PosicionFallada(), n - 1);
    CompruebaInvariantes(limpia(), r, inyectado);
  }
  std::printf("[ barrido  ] %lld llamadas, cada una fallada en su propia corrida\n",
              static_cast<long long>(total));
}

TEST_F(Barrido, CadaLoteQueFalla) {
  const QStringList& llamadas = limpia().contador().Llamadas();
  const auto lotes = static_cast<int>(std::count_if(llamadas.begin(), llamadas.end(), [](const QString& l) {
    return ContadorFallos::Tipo(l) == QStringLiteral("ExecuteImmediate");
  }));
  const std::vector<Fallo> fallos = {Fallo{208, QStringLiteral("Invalid object name 'FONDLABORES'")},
                                     Fallo{2627, QStringLiteral("Violation of PRIMARY KEY constraint")}};
  for (const Fallo& fallo : fallos) {
    for (int n = 1; n <= lotes; ++n) {
      const Corrida r = CorrePrograma(n, fallo, QStringLiteral("ExecuteImmediate"));
      const QString base = r.Fallada().mid(QStringLiteral("ExecuteImmediate ").size());
      const QStringList hechos = r.Ejecutados(base);
      const qsizetype k = Cuenta(r.contador().Llamadas(), r.Fallada(), 0, r.PosicionFallada());
      const QString texto = hechos.value(k - 1);
      SCOPED_TRACE(QStringLiteral("error %1, lote %2 en %3: %4")
                       .arg(fallo.numero)
                       .arg(n)
                       .arg(base, texto)
                       .toStdString());
      CompruebaInvariantes(limpia(), r, fallo);

      // The entry names what failed: the file's batch as collected, or only the fallback.
      const QStringList enCorrida = r.Logs(QStringLiteral("errLogFileBDAct2_9_6_1")).value(kLogCorrida);
      if (EsEmbebido(texto)) {
        EXPECT_EQ(enCorrida,
                  QStringList{QStringLiteral("Ejecuta Script manual") + kDescripcion + fallo.descripcion});
      } else if (EsTolerado(fallo.numero)) {
        EXPECT_TRUE(enCorrida.isEmpty());
        EXPECT_EQ(r.m->pantalla.mensajes.at(0).texto, kExito);
      } else {
        // One line: the batch's lines joined by " ¶ ".
        QString enUnaLinea = texto;
        if (enUnaLinea.endsWith(QStringLiteral("\r\n"))) enUnaLinea.chop(2);
        enUnaLinea.replace(QStringLiteral("\r\n"), QStringLiteral(" \u00b6 "));
        EXPECT_EQ(enCorrida, QStringList{QStringLiteral("Error al ejecutar el Query: ") + enUnaLinea +
                                         kDescripcion + fallo.descripcion});
      }
    }
  }
  std::printf(
      "[ barrido  ] %d lotes del servidor, cada uno fallado con 208 y con 2627; con las %lld llamadas, %lld "
      "puntos de inyecci\u00f3n\n",
      lotes, static_cast<long long>(llamadas.size()),
      static_cast<long long>(llamadas.size()) + static_cast<long long>(fallos.size()) * lotes);
}

}  // namespace
}  // namespace zefi
