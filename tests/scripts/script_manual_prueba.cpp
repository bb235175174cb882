// The embedded runner on the fake world: the sequence of texts each database
// receives, and what a failure stops and logs.
#include "scripts/script_manual.h"

#include <gtest/gtest.h>

#include "fakes/mundo.h"
#include "scripts/textos.h"

namespace zefi {
namespace {

using pruebas::Mundo;
// Runs the embedded scripts for one selector against a fresh fake world and compares three records
// of it: the texts executed, the server calls made and the error log. The first test covers the
// two sequences that succeed, the second a failure halfway through, and the third failures that
// come before any text is executed. In each test the world is made ready first, then altered, and
// only then is the runner called.
const QString kBaseDos = Mundo::kBaseDos;
const QString kBaseUno = Mundo::kBaseUno;

TEST(EjecutaScriptManual, CadaBaseRecibeSuSecuenciaEnOrden) {
  struct Caso {
    int16_t selector;
    QString base;
    QStringList textos;
  };
  const std::vector<Caso> casos = {
      {2,
       kBaseDos,
       {ScriptFondLabores(), ScriptFondLaboresPreaprob(), ScriptPrcCesion(), ScriptFondosTarifaUnica(),
        ScriptStatusActPrincipal(), ScriptActualizacion(), ScriptActPrincipalDos()}},
      {1, kBaseUno, {ScriptStatusActPrincipal(), ScriptActualizacion(), ScriptActPrincipalUno()}},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.selector);
    Mundo e;
    e.ListoParaScripts();
    // A value set beforehand shows that the runner leaves the bar alone: had it reset or advanced
    // the bar, the 42 checked at the end would be gone.
    e.pantalla.avance = 42;
    EjecutaScriptManual(e.c, caso.selector);
    // Each text whole, in one call, on the selector's database only.
    EXPECT_EQ(e.escena->Ejecutados(), [&] {
      QStringList r;
      for (const QString& t : caso.textos) r << caso.base + u'|' + t;
      return r;
    }());
    // A fresh lookup for every text.
    QStringList esperadas;
    // Three calls are expected per text, so selector 1 with its three texts must give nine entries
    // and selector 2 with seven must give twenty-one. A runner that kept the database object
    // between texts would come out short.
    for (qsizetype i = 0; i < caso.textos.size(); ++i)
      esperadas << QStringLiteral("Databases") << QStringLiteral("Item ") + caso.base
                << QStringLiteral("Execute ") + caso.base + u'|' + caso.textos[i];
    EXPECT_EQ(e.escena->llamadasServidor, esperadas);
    EXPECT_FALSE(e.c.HayError);
    EXPECT_EQ(e.LogErrores(), QString());
    EXPECT_TRUE(e.pantalla.eventos.isEmpty());  // no bar, no event processing
    EXPECT_EQ(e.pantalla.avance, 42);
  }
}

TEST(EjecutaScriptManual, UnFalloDetieneLaSecuenciaYSeRegistra) {
  Mundo e;
  e.ListoParaScripts();
  e.FallaLote(QStringLiteral("COTCPRCCESION"),
              Fallo{547, QStringLiteral("Conflicto con la restricci\u00f3n")});
  EjecutaScriptManual(e.c, 2);
  // The text that fails is itself in the record, because it did reach the server; the four texts
  // that follow it in the sequence for selector 2 must be absent.
  EXPECT_EQ(e.Ejecutados(kBaseDos),
            (QStringList{ScriptFondLabores(), ScriptFondLaboresPreaprob(), ScriptPrcCesion()}));
  EXPECT_TRUE(e.c.HayError);
  EXPECT_EQ(e.LogErrores(),
            Mundo::Entrada(QStringLiteral(
                "Ejecuta Script manual. Descripci\u00f3n del error: Conflicto con la restricci\u00f3n")));
}

TEST(EjecutaScriptManual, FallosDelRegistroYDeLaBase) {
  struct Caso {
    const char* nombre;
    std::function<void(Mundo&)> prepara;
    const char* descripcion;
  };
  const std::vector<Caso> casos = {
      {"registro corto",
       [](Mundo& s) { s.escena->registro.insert(QStringLiteral("DatosServerUno"), QStringLiteral("a|b|c")); },
       "El sub\u00edndice est\u00e1 fuera del intervalo"},
      {"lector del registro",
       [](Mundo& s) {
         s.escena->falloLectura = Fallo{5002, QStringLiteral("lector")};
       },
       "lector"},
      {"base inexistente", [](Mundo& s) { s.escena->basesDatos = {kBaseDos}; },
       "No se encontr\u00f3 la base de datos 'ZEFICT'"},
      {"sin servidor", [](Mundo& s) { s.c.servidor.reset(); },
       "El componente ActiveX no puede crear el objeto: SQLDMO.SQLServer"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    Mundo e;
    e.ListoParaScripts();
    // The change goes on top of the ready world, so each case differs from a working run in one
    // respect only.
    caso.prepara(e);
    EjecutaScriptManual(e.c, 1);
    // All of these failures arise while the connection record or the database is being looked up,
    // so the first text must not have been sent either.
    EXPECT_TRUE(e.escena->Ejecutados().isEmpty());
    EXPECT_TRUE(e.c.HayError);
    EXPECT_EQ(e.LogErrores(),
              Mundo::Entrada(QStringLiteral("Ejecuta Script manual. Descripci\u00f3n del error: ") +
                             QString::fromUtf8(caso.descripcion)));
  }
}

}  // namespace
}  // namespace zefi
