#include "scripts/script_manual.h"

#include <gtest/gtest.h>

#include "escenario.h"
#include "scripts/textos.h"

namespace zefi {
namespace {

using pruebas::Escenario;
using pruebas::kBaseDos;
using pruebas::kBaseUno;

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
    Escenario e;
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
  Escenario e;
  e.escena->fallosLote.emplace_back(QStringLiteral("COTCPRCCESION"),
                                    Fallo{547, QStringLiteral("Conflicto con la restricci\u00f3n")});
  EjecutaScriptManual(e.c, 2);
  EXPECT_EQ(e.Ejecutados(kBaseDos),
            (QStringList{ScriptFondLabores(), ScriptFondLaboresPreaprob(), ScriptPrcCesion()}));
  EXPECT_TRUE(e.c.HayError);
  EXPECT_EQ(e.LogErrores(),
            Escenario::Entrada(QStringLiteral(
                "Ejecuta Script manual. Descripci\u00f3n del error: Conflicto con la restricci\u00f3n")));
}

TEST(EjecutaScriptManual, FallosDelRegistroYDeLaBase) {
  struct Caso {
    const char* nombre;
    std::function<void(Escenario&)> prepara;
    const char* descripcion;
  };
  const std::vector<Caso> casos = {
      {"registro corto",
       [](Escenario& s) {
         s.escena->registro.insert(QStringLiteral("DatosServerUno"), QStringLiteral("a|b|c"));
       },
       "El sub\u00edndice est\u00e1 fuera del intervalo"},
      {"lector del registro",
       [](Escenario& s) {
         s.escena->falloLectura = Fallo{5002, QStringLiteral("lector")};
       },
       "lector"},
      {"base inexistente", [](Escenario& s) { s.escena->basesDatos = {kBaseDos}; },
       "No se encontr\u00f3 la base de datos 'ZEFICT'"},
      {"sin servidor", [](Escenario& s) { s.c.servidor.reset(); },
       "El componente ActiveX no puede crear el objeto: SQLDMO.SQLServer"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    Escenario e;
    caso.prepara(e);
    EjecutaScriptManual(e.c, 1);
    EXPECT_TRUE(e.escena->Ejecutados().isEmpty());
    EXPECT_TRUE(e.c.HayError);
    EXPECT_EQ(e.LogErrores(),
              Escenario::Entrada(QStringLiteral("Ejecuta Script manual. Descripci\u00f3n del error: ") +
                                 QString::fromUtf8(caso.descripcion)));
  }
}

}  // namespace
}  // namespace zefi
