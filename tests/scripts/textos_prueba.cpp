#include "scripts/textos.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

#include "settings/claves.h"
#include "settings/lotes.h"

namespace zefi {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

struct Caso {
  const char* nombre;
  std::function<QString()> texto;
  qsizetype largo;
  qsizetype lineas;
  const char* primera;
  const char* ultima;
};

std::vector<Caso> Casos() {
  const qsizetype url = CarpetaDescarga().size();
  return {
      {"ScriptFondLabores", ScriptFondLabores, 66, 1,
       "ALTER TABLE FONDLABORES ALTER Column PrecioUnitario decimal(19, 4)",
       "ALTER TABLE FONDLABORES ALTER Column PrecioUnitario decimal(19, 4)"},
      {"ScriptFondLaboresPreaprob", ScriptFondLaboresPreaprob, 74, 1,
       "ALTER TABLE FONDLABORESPREAPROB ALTER Column PrecioUnitario decimal(19, 4)",
       "ALTER TABLE FONDLABORESPREAPROB ALTER Column PrecioUnitario decimal(19, 4)"},
      {"ScriptPrcCesion", ScriptPrcCesion, 52800, 528,
       "DELETE FROM COTCPRCCESION WHERE ANIOCICLOINI = 2013 AND ANIOCICLOFIN = 2013 AND CVEFONDO = '0001' ",
       "INSERT INTO COTCPRCCESION VALUES (2013, 2013, 25.00, 75.00, '20130426', 'A', 'ACTUARIAL', '9217') "},
      {"ScriptFondosTarifaUnica", ScriptFondosTarifaUnica, 4085, 66, "SET ANSI_NULLS ON ", "GO "},
      {"ScriptStatusActPrincipal", ScriptStatusActPrincipal, 34, 1, "UPDATE ACTPRINCIPAL SET Status = 0",
       "UPDATE ACTPRINCIPAL SET Status = 0"},
      {"ScriptActualizacion", ScriptActualizacion, 101, 1,
       "INSERT INTO ACTUALIZACION VALUES (GETDATE(),'2.9.6.1','2.9.6.1 Correciones a programas "
       "preaprobados')",
       "INSERT INTO ACTUALIZACION VALUES (GETDATE(),'2.9.6.1','2.9.6.1 Correciones a programas "
       "preaprobados')"},
      {"ScriptActPrincipalDos", ScriptActPrincipalDos, 154 + url, 4,
       "DELETE FROM ACTPRINCIPAL WHERE CODIGO = 61 ", "GO"},
      {"ScriptActPrincipalUno", ScriptActPrincipalUno, 154 + url, 4,
       "DELETE FROM ACTPRINCIPAL WHERE CODIGO = 61 ", "GO"},
  };
}

// Lines of a text; only ScriptPrcCesion ends with a line end, which closes
// its last line rather than opening an empty one.
QStringList Lineas(const QString& texto) {
  QStringList lineas = texto.split(kCrLf);
  if (texto.endsWith(kCrLf)) lineas.removeLast();
  return lineas;
}

TEST(Textos, LargoLineasYExtremos) {
  for (const Caso& caso : Casos()) {
    SCOPED_TRACE(caso.nombre);
    const QString texto = caso.texto();
    EXPECT_EQ(texto.size(), caso.largo);
    EXPECT_EQ(texto.endsWith(kCrLf), caso.largo == 52800);
    const QStringList lineas = Lineas(texto);
    EXPECT_EQ(lineas.size(), caso.lineas);
    EXPECT_EQ(lineas.first(), QLatin1String(caso.primera));
    EXPECT_EQ(lineas.last(), QLatin1String(caso.ultima));
    // No stray CR or LF outside the CR LF joins; 7-bit text only.
    for (const QString& l : lineas) EXPECT_FALSE(l.contains(u'\r') || l.contains(u'\n')) << l.toStdString();
    for (QChar ch : texto) ASSERT_LT(ch.unicode(), 128);
  }
}

TEST(Textos, CadaLineaDeVariasTerminaEnUnSoloBlanco) {
  for (const Caso& caso : Casos()) {
    SCOPED_TRACE(caso.nombre);
    const QStringList lineas = Lineas(caso.texto());
    if (lineas.size() == 1) {
      EXPECT_FALSE(lineas.first().endsWith(u' '));
      continue;
    }
    for (qsizetype i = 0; i < lineas.size(); ++i) {
      const QString& l = lineas[i];
      if (l == QStringLiteral("GO") && i == lineas.size() - 1) continue;  // the ACTPRINCIPAL texts' last line
      EXPECT_TRUE(l.endsWith(u' ') && !l.endsWith(QStringLiteral("  "))) << i << ": " << l.toStdString();
    }
  }
}

TEST(Textos, CesionesEnParesOrdenadosQueSumanCien) {
  static const QRegularExpression borra(
      QStringLiteral("^DELETE FROM COTCPRCCESION WHERE ANIOCICLOINI = 2013 AND ANIOCICLOFIN = 2013 AND "
                     "CVEFONDO = '(\\d{4})' $"));
  static const QRegularExpression inserta(QStringLiteral(
      "^INSERT INTO COTCPRCCESION VALUES \\(2013, 2013, (\\d{2})\\.(\\d{2}), (\\d{2})\\.(\\d{2}), "
      "'20130426', 'A', 'ACTUARIAL', '(\\d{4})'\\) $"));
  const QStringList lineas = Lineas(ScriptPrcCesion());
  ASSERT_EQ(lineas.size(), 528);
  QString anterior;
  for (qsizetype i = 0; i < lineas.size(); i += 2) {
    const auto d = borra.match(lineas[i]);
    const auto n = inserta.match(lineas[i + 1]);
    ASSERT_TRUE(d.hasMatch()) << lineas[i].toStdString();
    ASSERT_TRUE(n.hasMatch()) << lineas[i + 1].toStdString();
    const QString fondo = d.captured(1);
    EXPECT_EQ(n.captured(5), fondo);
    EXPECT_GT(fondo, anterior) << "codes ascending and unique";
    anterior = fondo;
    const int centesimos = n.captured(1).toInt() * 100 + n.captured(2).toInt() + n.captured(3).toInt() * 100 +
                           n.captured(4).toInt();
    EXPECT_EQ(centesimos, 10000) << fondo.toStdString();
  }
  // A few rows against the published list, from the middle and both ends.
  const QString texto = ScriptPrcCesion();
  EXPECT_TRUE(
      texto.contains(QStringLiteral("(2013, 2013, 25.35, 74.65, '20130426', 'A', 'ACTUARIAL', '0005')")));
  EXPECT_TRUE(
      texto.contains(QStringLiteral("(2013, 2013, 40.64, 59.36, '20130426', 'A', 'ACTUARIAL', '0404')")));
  EXPECT_TRUE(
      texto.contains(QStringLiteral("(2013, 2013, 26.17, 73.83, '20130426', 'A', 'ACTUARIAL', '0905')")));
}

TEST(Textos, TarifaUnicaConSusCuarentaYUnFondos) {
  const QStringList lineas = Lineas(ScriptFondosTarifaUnica());
  ASSERT_EQ(lineas.size(), 66);
  EXPECT_EQ(lineas[19], QStringLiteral(") ON [PRIMARY] "));
  EXPECT_EQ(lineas[20], QStringLiteral(") ON [PRIMARY] "));
  EXPECT_EQ(lineas[62], QStringLiteral("END "));
  static const QRegularExpression inserta(QStringLiteral(
      "^INSERT INTO COTCFONDOSTARIFAUNICA VALUES\\('(\\d{4})',2013,2014,'20131008','REASEGURO'\\) $"));
  QStringList fondos;
  for (qsizetype i = 21; i <= 61; ++i) {
    const auto m = inserta.match(lineas[i]);
    ASSERT_TRUE(m.hasMatch()) << i << ": " << lineas[i].toStdString();
    fondos << m.captured(1);
  }
  EXPECT_EQ(QSet<QString>(fondos.begin(), fondos.end()).size(), 41);
  EXPECT_EQ(fondos.first(), QStringLiteral("0023"));
  EXPECT_EQ(fondos[9], QStringLiteral("0029"));  // the list is not sorted
  EXPECT_EQ(fondos.last(), QStringLiteral("0525"));
}

TEST(Textos, ActPrincipalLlevaLaCarpetaDeDescarga) {
  EXPECT_EQ(CarpetaDescarga(),
            claves::ServidorWeb() + QStringLiteral("/joomla/pindalurno/remos_downloads/ZEFI/agricola/"));
  const QString insercion =
      QStringLiteral(
          "INSERT INTO ACTPRINCIPAL VALUES (61,'20131007','2.9.6.1', 'UpdateZEFI_2_9_6_1.exe', 16323006, '") +
      CarpetaDescarga();
  const QString cabeza = QStringLiteral("DELETE FROM ACTPRINCIPAL WHERE CODIGO = 61 \r\nGO \r\n") + insercion;
  EXPECT_EQ(ScriptActPrincipalDos(), cabeza + QStringLiteral("',1) \r\nGO"));
  EXPECT_EQ(ScriptActPrincipalUno(), cabeza + QStringLiteral("',3) \r\nGO"));
}

// How ExecuteImmediate cuts the texts that hold "GO" lines.
TEST(Textos, CorteEnLotes) {
  const QStringList tarifa = PartePorGo(ScriptFondosTarifaUnica());
  ASSERT_EQ(tarifa.size(), 5);
  EXPECT_EQ(tarifa[0].trimmed(), QStringLiteral("SET ANSI_NULLS ON"));
  EXPECT_EQ(tarifa[1].trimmed(), QStringLiteral("SET QUOTED_IDENTIFIER ON"));
  EXPECT_EQ(tarifa[2].trimmed(), QStringLiteral("SET ANSI_PADDING ON"));
  EXPECT_TRUE(tarifa[3].trimmed().startsWith(QStringLiteral("IF NOT EXISTS")));
  EXPECT_TRUE(tarifa[3].trimmed().endsWith(QStringLiteral("END")));
  EXPECT_EQ(tarifa[3].count(QStringLiteral("INSERT INTO COTCFONDOSTARIFAUNICA")), 41);
  EXPECT_EQ(tarifa[4].trimmed(), QStringLiteral("SET ANSI_PADDING OFF"));

  for (const QString& texto : {ScriptActPrincipalDos(), ScriptActPrincipalUno()}) {
    const QStringList lotes = PartePorGo(texto);
    ASSERT_EQ(lotes.size(), 2);
    EXPECT_EQ(lotes[0].trimmed(), QStringLiteral("DELETE FROM ACTPRINCIPAL WHERE CODIGO = 61"));
    EXPECT_TRUE(lotes[1].trimmed().startsWith(QStringLiteral("INSERT INTO ACTPRINCIPAL")));
    EXPECT_FALSE(lotes[1].contains(QStringLiteral("GO")));
  }
  EXPECT_EQ(PartePorGo(ScriptPrcCesion()).size(), 1);
}

}  // namespace
}  // namespace zefi
