// Line reader, code page and date texts: the pieces every host shares.
#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>

#include <algorithm>

#include "platform/codigo_pagina.h"
#include "platform/errores.h"
#include "platform/fechas.h"
#include "platform/lector_texto.h"

namespace zefi {
namespace {

// Hands out at most `trozo` bytes per read, then optionally a failure.
class FuenteTrozos : public FuenteBytes {
 public:
  FuenteTrozos(QByteArray bytes, qsizetype trozo, std::optional<Fallo> falloAlFinal = {})
      : bytes_(std::move(bytes)), trozo_(trozo), falloAlFinal_(std::move(falloAlFinal)) {}
  // Serves the next stretch of the bytes. Once they run out, the result is either an empty array,
  // which marks the end, or the stored failure.
  Resultado<QByteArray> Lee(qsizetype maximo) override {
    // Rule for the reader: no single request may exceed 64 KiB.
    EXPECT_LE(maximo, 64 * 1024);
    // The failure comes only after every byte has been handed out, and it is not cleared, so each
    // later call gives it again.
    if (pos_ >= bytes_.size() && falloAlFinal_) return *falloAlFinal_;
    QByteArray parte = bytes_.mid(pos_, std::min(maximo, trozo_));
    pos_ += parte.size();
    return parte;
  }

 private:
  QByteArray bytes_;
  qsizetype trozo_;
  qsizetype pos_ = 0;
  std::optional<Fallo> falloAlFinal_;
};

// Copies the string's memory as it stands, two bytes per UTF-16 unit, so the result is
// little-endian only on a little-endian machine.
QByteArray Utf16LE(const QString& s) {
  return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

struct CasoLector {
  const char* nombre;
  QByteArray bytes;
  QStringList lineas;
};

// CR or CR LF ends a line, LF alone does not, and a final terminator opens no further line. Thus
// "\r\n\r\rx\r\n" gives three empty lines and "x". Zero bytes, or a mark alone, give no lines.
std::vector<CasoLector> CasosLector() {
  return {
      {"cr_y_crlf", "a\rb\r\nc", {"a", "b", "c"}},
      {"fin_con_crlf", "a\r\n", {"a"}},
      {"lineas_vacias", "\r\n\r\rx\r\n", {"", "", "", "x"}},
      {"solo_cr", "\r", {""}},
      {"lf_solo_no_corta", "a\nb\r\n", {"a\nb"}},
      {"cero_bytes", "", {}},
      {"menos_de_tres_bytes", "ab", {"ab"}},
      {"bom_utf8",
       "\xEF\xBB\xBF"
       "caf\xC3\xA9\r\n\xE2\x82\xAC",
       {QStringLiteral("caf\u00e9"), QStringLiteral("\u20ac")}},
      {"solo_bom_utf8", "\xEF\xBB\xBF", {}},
      {"bom_utf16le",
       QByteArray("\xFF\xFE", 2) + Utf16LE(QStringLiteral("\u00e9\r\n\u20acb")),
       {QStringLiteral("\u00e9"), QStringLiteral("\u20acb")}},
      {"cp1252", "caf\xE9 \x80\r\n\xD1", {QStringLiteral("caf\u00e9 \u20ac"), QStringLiteral("\u00d1")}},
  };
}

// Every case at several block sizes, so that marks, multi-byte characters
// and CR LF pairs get split between reads.
TEST(LectorLineas, CortaEnCrYCrLfConCualquierTamanoDeBloque) {
  for (const CasoLector& caso : CasosLector()) {
    // At one byte per read the LF of a CR LF arrives apart from its CR and must not count as
    // another line. Sizes 1 and 2 cut the three-byte UTF-8 mark; 3 delivers it whole.
    for (qsizetype trozo : {qsizetype{1}, qsizetype{2}, qsizetype{3}, qsizetype{64 * 1024}}) {
      SCOPED_TRACE(testing::Message() << caso.nombre << ", bloques de " << trozo);
      auto lector = CreaLectorLineas(std::make_unique<FuenteTrozos>(caso.bytes, trozo), CodigoPagina());
      QStringList leidas;
      while (!lector->Fin()) {
        auto linea = lector->LeeLinea();
        ASSERT_TRUE(linea.ok()) << linea.fallo().descripcion.toStdString();
        leidas << linea.valor();
      }
      EXPECT_EQ(leidas, caso.lineas);
      // Reading past the end is a failure with its own number, not an empty line, so callers have
      // to ask Fin first.
      auto pasado = lector->LeeLinea();
      ASSERT_FALSE(pasado.ok());
      EXPECT_EQ(pasado.fallo().numero, errores::kEntradaPasaDelFinal);
    }
  }
}

// The source gives "a\r\nb" in one block and then fails. "a" is complete and comes out; "b" has no
// terminator and the end was not reached, so it must not pass for a last line.
TEST(LectorLineas, UnFalloDeLecturaNoSeDaComoFinDeLinea) {
  auto lector = CreaLectorLineas(
      std::make_unique<FuenteTrozos>("a\r\nb", 64 * 1024, errores::Crea(errores::kErrorES)), CodigoPagina());
  auto primera = lector->LeeLinea();
  ASSERT_TRUE(primera.ok());
  EXPECT_EQ(primera.valor(), "a");
  auto segunda = lector->LeeLinea();
  ASSERT_FALSE(segunda.ok());
  EXPECT_EQ(segunda.fallo().numero, errores::kErrorES);
  EXPECT_FALSE(lector->Fin());  // the failure stays for LeeLinea to report
  // Asking again gives the same failure: it is not used up by the first report.
  EXPECT_EQ(lector->LeeLinea().fallo().numero, errores::kErrorES);
}

// Each character missing from the code page becomes one "?", so a pair of surrogates gives a
// single mark and not two. Control characters such as 0x1A pass unchanged.
TEST(CodigoPagina, CodificaUnByteYSustituyeLoQueFalta) {
  const CodigoPagina cp;
  struct {
    QString texto;
    QByteArray bytes;
  } casos[] = {
      {QStringLiteral("abc\r\n"), "abc\r\n"},
      {QStringLiteral("Descripci\u00f3n"), "Descripci\xF3n"},
      {QStringLiteral("\u20ac"), "\x80"},
      {QStringLiteral("a\u03a9b"), "a?b"},      // Greek omega: not in the code page
      {QStringLiteral("x\U0001F600y"), "x?y"},  // a surrogate pair is one character
      {QString(QChar(0xD800)) + u'z', "?z"},    // a lone surrogate
      {QString(QChar(0x1A)), "\x1A"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto.toStdString());
    EXPECT_EQ(cp.Codifica(c.texto), c.bytes);
  }
  EXPECT_EQ(cp.Decodifica("\x80\xF1"), QStringLiteral("\u20ac\u00f1"));
}

// The same letter shows that the name is honoured: é is 0x82 in IBM850 but 0xE9 in windows-1252.
// An unknown name falls back to windows-1252, visible both in Nombre and in the euro sign at 0x80.
TEST(CodigoPagina, OtroCodigoYNombreDesconocido) {
  EXPECT_EQ(CodigoPagina("IBM850").Codifica(QStringLiteral("\u00e9")), QByteArray("\x82"));
  const CodigoPagina desconocido("x-no-existe");
  EXPECT_EQ(desconocido.Nombre(), QByteArray("windows-1252"));
  EXPECT_EQ(desconocido.Codifica(QStringLiteral("\u20ac")), QByteArray("\x80"));
}

TEST(Fechas, TextosDeFechaYHora) {
  // Day and hour have one digit and day differs from month, so a lost leading zero or a swapped
  // order would show.
  const QDate d(2013, 10, 8);
  EXPECT_EQ(fechas::FechaCorta(d), "08/10/2013");
  EXPECT_EQ(fechas::FechaArchivo(d), "20131008");
  EXPECT_EQ(fechas::HoraCorta(QTime(5, 4, 3)), "05:04:03");
  for (QChar sep : {QChar(u'/'), QChar(u'-'), QChar(u'.'), QChar(u'\''), QChar(u' ')}) {
    SCOPED_TRACE(QString(sep).toStdString());
    EXPECT_EQ(fechas::FechaConSeparador(d, sep), QStringLiteral("08/10/2013").replace(u'/', sep));
  }
}

// Spaces, letters and quoted text are not separators: "'le' dd|MM" gives "|", and "d MMM yyyy"
// falls back to "/". The last three rows take their formats from Qt's own locale data.
TEST(Fechas, SeparadorDeFormato) {
  struct {
    QString formato;
    QChar separador;
  } casos[] = {
      {QStringLiteral("dd/MM/yyyy"), u'/'},
      {QStringLiteral("dd.MM.yy"), u'.'},
      {QStringLiteral("yyyy-MM-dd"), u'-'},
      {QStringLiteral("d MMM yyyy"), u'/'},  // no separator at all
      {QStringLiteral("'le' dd|MM"), u'|'},
      {QString(), u'/'},
      {QLocale(QStringLiteral("de_DE")).dateFormat(QLocale::ShortFormat), u'.'},
      {QLocale(QStringLiteral("nl_NL")).dateFormat(QLocale::ShortFormat), u'-'},
      {QLocale(QStringLiteral("es_MX")).dateFormat(QLocale::ShortFormat), u'/'},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.formato.toStdString());
    EXPECT_EQ(fechas::SeparadorDeFormato(c.formato), c.separador);
  }
}

}  // namespace
}  // namespace zefi
