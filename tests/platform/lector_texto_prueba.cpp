// The line reader every host shares: marks, code page and UTF-8 guessing,
// block sizes, read failures and the line limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "platform/codigo_pagina.h"
#include "platform/errores.h"
#include "platform/lector_texto.h"

namespace zefi {
namespace {

// Hands out at most `trozo` bytes per read. With a failure, reading fails
// at the end of the data in pass `pasadaFallo` (the reader's look over the
// file is pass 1, its reading of lines pass 2).
class FuenteTrozos : public FuenteBytes {
 public:
  FuenteTrozos(QByteArray bytes, qsizetype trozo, std::optional<Fallo> fallo = {}, int pasadaFallo = 2)
      : bytes_(std::move(bytes)), trozo_(trozo), fallo_(std::move(fallo)), pasadaFallo_(pasadaFallo) {}
  Resultado<QByteArray> Lee(qsizetype maximo) override {
    EXPECT_LE(maximo, 64 * 1024);
    if (pos_ >= bytes_.size() && fallo_ && pasada_ == pasadaFallo_) return *fallo_;
    QByteArray parte = bytes_.mid(pos_, std::min(maximo, trozo_));
    pos_ += parte.size();
    if (pasada_ == 2) *leidosSegunda_ += parte.size();
    return parte;
  }
  Estado Rebobina() override {
    ++pasada_;
    pos_ = 0;
    return {};
  }
  // Bytes handed out after the look over the file.
  std::shared_ptr<qsizetype> leidosSegunda_ = std::make_shared<qsizetype>(0);

 private:
  QByteArray bytes_;
  qsizetype trozo_;
  qsizetype pos_ = 0;
  std::optional<Fallo> fallo_;
  int pasadaFallo_;
  int pasada_ = 1;
};

QByteArray Utf16LE(const QString& s) {
  return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

QByteArray Utf16BE(const QString& s) {
  QByteArray b = Utf16LE(s);
  for (qsizetype i = 0; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
  return b;
}

// Bytes 0x80 to 0x9F as Windows reads them in code page 1252: the five it
// leaves unassigned (81, 8D, 8F, 90, 9D) become the control characters of
// the same number, so they come back as the same bytes.
QString Windows1252Altos() {
  static const char16_t tabla[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                     0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  return QString::fromUtf16(tabla, 32);
}

QByteArray BytesAltos() {
  QByteArray b;
  for (int i = 0x80; i <= 0x9F; ++i) b += static_cast<char>(i);
  return b;
}

struct CasoLector {
  const char* nombre;
  QByteArray bytes;
  QStringList lineas;
};

std::vector<CasoLector> CasosLector() {
  return {
      {"cr_y_crlf", "a\rb\r\nc", {"a", "b", "c"}},
      {"fin_con_crlf", "a\r\n", {"a"}},
      {"lineas_vacias", "\r\n\r\rx\r\n", {"", "", "", "x"}},
      {"solo_cr", "\r", {""}},
      {"con_un_cr_el_lf_no_corta", "a\nb\r\n", {"a\nb"}},
      {"cr_al_final_tras_lf", "a\nb\nc\r", {"a\nb\nc"}},
      {"lf_sin_ningun_cr", "a\nGO\n\nb", {"a", "GO", "", "b"}},
      {"lf_al_final", "a\nb\n", {"a", "b"}},
      {"solo_lf", "\n", {""}},
      {"cero_bytes", "", {}},
      {"menos_de_tres_bytes", "ab", {"ab"}},
      {"bom_utf8",
       "\xEF\xBB\xBF"
       "caf\xC3\xA9\r\n\xE2\x82\xAC",
       {QStringLiteral("caf\u00e9"), QStringLiteral("\u20ac")}},
      {"bom_utf8_con_lf",
       "\xEF\xBB\xBF"
       "a\nb",
       {"a", "b"}},
      {"solo_bom_utf8", "\xEF\xBB\xBF", {}},
      {"bom_utf16le",
       QByteArray("\xFF\xFE", 2) + Utf16LE(QStringLiteral("\u00e9\r\n\u20acb")),
       {QStringLiteral("\u00e9"), QStringLiteral("\u20acb")}},
      {"bom_utf16be_con_lf",
       QByteArray("\xFE\xFF", 2) + Utf16BE(QStringLiteral("\u00e9\n\u20acb\n")),
       {QStringLiteral("\u00e9"), QStringLiteral("\u20acb")}},
      // 0D bytes that are no CR: the low byte of U+010D, and a pair 0D 00
      // astride two characters (U+0D41 U+4100).
      {"utf16le_bytes_0d_que_no_son_cr",
       QByteArray("\xFF\xFE", 2) + Utf16LE(QStringLiteral("\u010d\n\u0d41\u4100\nb")),
       {QStringLiteral("\u010d"), QStringLiteral("\u0d41\u4100"), QStringLiteral("b")}},
      {"utf16be_cr", QByteArray("\xFE\xFF", 2) + Utf16BE(QStringLiteral("a\nb\rc")), {"a\nb", "c"}},
      {"solo_bom_utf16", QByteArray("\xFF\xFE", 2), {}},
      // Without a mark, UTF-16 is told by its first 1,024 bytes being ASCII
      // text with every second byte 0; what comes after does not count.
      {"utf16le_sin_bom", Utf16LE(QStringLiteral("SELECT 1\r\nGO")), {"SELECT 1", "GO"}},
      {"utf16be_sin_bom_con_lf", Utf16BE(QStringLiteral("a\nGO\n")), {"a", "GO"}},
      {"utf16le_sin_bom_no_ascii_tras_1024",
       Utf16LE(QString(512, u'a') + QStringLiteral("\r\n\u00e9\u20ac")),
       {QString(512, u'a'), QStringLiteral("\u00e9\u20ac")}},
      {"utf16le_sin_bom_no_ascii_al_principio_es_cp1252",
       Utf16LE(QStringLiteral("\u00e9a")),
       {QStringLiteral("\u00e9") + QChar(0) + u'a' + QChar(0)}},
      {"nul_suelto_no_es_utf16", QByteArray("ab\0d", 4), {QStringLiteral("ab") + QChar(0) + u'd'}},
      {"dos_nul_no_es_utf16", QByteArray("\0\0", 2), {QString(2, QChar(0))}},
      {"cp1252", "caf\xE9 \x80\r\n\xD1", {QStringLiteral("caf\u00e9 \u20ac"), QStringLiteral("\u00d1")}},
      {"cp1252_parece_utf8_al_principio", "Descripci\xF3n\nGO", {QStringLiteral("Descripci\u00f3n"), "GO"}},
      {"cp1252_80_a_9f", BytesAltos() + "\r\n" + BytesAltos(), {Windows1252Altos(), Windows1252Altos()}},
      {"utf8_sin_bom",
       "caf\xC3\xA9\r\n\xE2\x82\xAC\xF0\x9F\x98\x80",
       {QStringLiteral("caf\u00e9"), QStringLiteral("\u20ac\U0001F600")}},
      {"utf8_sin_bom_con_lf", "Descripci\xC3\xB3n\nGO\n", {QStringLiteral("Descripci\u00f3n"), "GO"}},
      // Not well-formed UTF-8, so the code page: a cut sequence at the end,
      // an overlong form, a surrogate, a value past U+10FFFF, a lone
      // continuation byte.
      {"utf8_cortado", "ok \xC3\xA9 \xC3", {QStringLiteral("ok \u00c3\u00a9 \u00c3")}},
      {"utf8_sobrelargo", "\xC3\xA9\xC0\xAF", {QStringLiteral("\u00c3\u00a9\u00c0\u00af")}},
      {"utf8_sustituto", "\xC3\xA9\xED\xA0\x80", {QStringLiteral("\u00c3\u00a9\u00ed\u00a0\u20ac")}},
      {"utf8_mas_alla", "\xF4\x90\x80\x80", {QStringLiteral("\u00f4\u0090\u20ac\u20ac")}},
      {"utf8_continuacion_suelta", "\xC3\xA9\x9D", {QStringLiteral("\u00c3\u00a9\u009d")}},
  };
}

// Every case at several block sizes, so that marks, multi-byte characters
// and CR LF pairs get split between reads.
TEST(LectorLineas, CortaYDecodificaConCualquierTamanoDeBloque) {
  for (const CasoLector& caso : CasosLector()) {
    for (qsizetype trozo : {qsizetype{1}, qsizetype{2}, qsizetype{3}, qsizetype{5}, qsizetype{64 * 1024}}) {
      SCOPED_TRACE(testing::Message() << caso.nombre << ", bloques de " << trozo);
      auto lector = CreaLectorLineas(std::make_unique<FuenteTrozos>(caso.bytes, trozo), CodigoPagina());
      QStringList leidas;
      while (!lector->Fin()) {
        auto linea = lector->LeeLinea();
        ASSERT_TRUE(linea.ok()) << linea.fallo().descripcion.toStdString();
        leidas << linea.valor();
      }
      EXPECT_EQ(leidas, caso.lineas);
      auto pasado = lector->LeeLinea();
      ASSERT_FALSE(pasado.ok());
      EXPECT_EQ(pasado.fallo().numero, errores::kEntradaPasaDelFinal);
    }
  }
}

// ASCII bytes take a shortcut only in code pages that read them as ASCII:
// in EBCDIC "GO" is C7 D6, and the bytes 47 4F are other characters.
TEST(LectorLineas, TextoAsciiEnUnaPaginaQueNoGuardaAscii) {
  const CodigoPagina ebcdic("IBM037");
  const QByteArray bytes = "SELECT 1";
  auto lector = CreaLectorLineas(std::make_unique<FuenteTrozos>(bytes, 64 * 1024), ebcdic);
  QStringList leidas;
  while (!lector->Fin()) leidas << lector->LeeLinea().valor();
  EXPECT_EQ(leidas, QStringList{ebcdic.Decodifica(bytes)});
  EXPECT_NE(leidas.value(0), QStringLiteral("SELECT 1"));
  EXPECT_EQ(FormaDe(*lector).codificacion, QStringLiteral("IBM037"));
}

TEST(LectorLineas, Cp1252Altos80a9FVuelvenALosMismosBytes) {
  EXPECT_EQ(CodigoPagina().Codifica(Windows1252Altos()), BytesAltos());
}

TEST(LectorLineas, Utf16DeLongitudImparFallaAntesDeCualquierLinea) {
  for (const QByteArray& bytes :
       {QByteArray("\xFF\xFE", 2) + Utf16LE(QStringLiteral("a\r\nb")) + 'c',
        QByteArray("\xFE\xFF", 2) + Utf16BE(QStringLiteral("GO\n")) + '\0', QByteArray("\xFF\xFE\x41", 3),
        Utf16LE(QStringLiteral("GO\r\n")) + 'x'}) {
    for (qsizetype trozo : {qsizetype{1}, qsizetype{64 * 1024}}) {
      SCOPED_TRACE(testing::Message() << bytes.toHex().toStdString() << ", bloques de " << trozo);
      auto lector = CreaLectorLineas(std::make_unique<FuenteTrozos>(bytes, trozo), CodigoPagina());
      EXPECT_FALSE(lector->Fin());
      auto linea = lector->LeeLinea();
      ASSERT_FALSE(linea.ok());
      EXPECT_EQ(linea.fallo().numero, errores::kEntradaPasaDelFinal);
      EXPECT_TRUE(linea.fallo().descripcion.contains(QStringLiteral("UTF-16")))
          << linea.fallo().descripcion.toStdString();
      EXPECT_EQ(lector->LeeLinea().fallo(), linea.fallo());
    }
  }
}

TEST(LectorLineas, UnFalloDeLecturaNoSeDaComoFinDeLinea) {
  for (int pasada : {1, 2}) {
    SCOPED_TRACE(pasada);
    auto lector = CreaLectorLineas(
        std::make_unique<FuenteTrozos>("a\r\nb", 64 * 1024, errores::Crea(errores::kErrorES), pasada),
        CodigoPagina());
    if (pasada == 2) {  // the look over the file went well: the first line is there
      auto primera = lector->LeeLinea();
      ASSERT_TRUE(primera.ok());
      EXPECT_EQ(primera.valor(), "a");
    }
    auto siguiente = lector->LeeLinea();
    ASSERT_FALSE(siguiente.ok());
    EXPECT_EQ(siguiente.fallo().numero, errores::kErrorES);
    EXPECT_FALSE(lector->Fin());  // the failure stays for LeeLinea to report
    EXPECT_EQ(lector->LeeLinea().fallo().numero, errores::kErrorES);
  }
}

// A line longer than asked fails once that much is read: the rest of a huge
// line is never held.
TEST(LectorLineas, LineaMasLargaQueElMaximoFallaSinLeerElResto) {
  QByteArray bytes = "corta\r\n" + QByteArray(12, 'x') + "\r\n";
  for (const char* fin : {"\r\n", "\n"}) {
    QByteArray b = bytes;
    b.replace("\r\n", fin);
    for (qsizetype trozo : {qsizetype{1}, qsizetype{4}, qsizetype{64 * 1024}}) {
      SCOPED_TRACE(testing::Message() << (fin[0] == '\n' ? "LF" : "CR LF") << ", bloques de " << trozo);
      auto lector = CreaLectorLineas(std::make_unique<FuenteTrozos>(b, trozo), CodigoPagina());
      EXPECT_EQ(lector->LeeLinea(5).valor(), "corta");
      auto larga = lector->LeeLinea(11);
      ASSERT_FALSE(larga.ok());
      EXPECT_EQ(larga.fallo().numero, errores::kSinEspacioCadenas);
      EXPECT_EQ(lector->LeeLinea().fallo(), larga.fallo());
    }
    auto exacta = CreaLectorLineas(std::make_unique<FuenteTrozos>(b, 3), CodigoPagina());
    (void)exacta->LeeLinea();
    EXPECT_EQ(exacta->LeeLinea(12).valor(), QString(12, u'x'));
  }

  auto fuente = std::make_unique<FuenteTrozos>(QByteArray(8 * 1024 * 1024, 'x'), 64 * 1024);
  const std::shared_ptr<qsizetype> leidos = fuente->leidosSegunda_;
  auto lector = CreaLectorLineas(std::move(fuente), CodigoPagina());
  EXPECT_EQ(lector->LeeLinea(100).fallo().numero, errores::kSinEspacioCadenas);
  EXPECT_LE(*leidos, 64 * 1024);
}

}  // namespace
}  // namespace zefi
