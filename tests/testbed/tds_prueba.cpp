// The stand-in's wire pieces, without sockets.
#include "testbed/tds_standin/tds.h"

#include <gtest/gtest.h>

namespace tds = tds_standin::tds;

namespace {

// Sentencias gives ranges into sql, with fin one past the end. They are copied into strings here
// so that a case can be compared as plain text.
std::vector<std::string> Trozos(std::string_view sql) {
  std::vector<std::string> v;
  for (const auto& s : tds::Sentencias(sql)) v.emplace_back(sql.substr(s.inicio, s.fin - s.inicio));
  return v;
}

// A piece keeps its ';' and its leading blanks: "A; B" gives "A;" and " B". Pieces with nothing
// but blanks, semicolons or comments are dropped. Quotes, brackets, line comments and nested block
// comments hide a ';', so "A -- c;\nB; C" is cut once, after B. A quote left open runs to the end
// of the text.
TEST(Tds, SentenciasSeCortanEnPuntoYComaDeNivelSuperior) {
  struct Caso {
    std::string sql;
    std::vector<std::string> trozos;
  } casos[] = {
      {"", {}},
      {"  ;; \r\n", {}},
      {"A", {"A"}},
      {"A; B", {"A;", " B"}},
      {"A;\n-- solo comentario;\n", {"A;"}},
      {"INSERT t VALUES ('x;y''s;'); B", {"INSERT t VALUES ('x;y''s;');", " B"}},
      {"USE [a;]]b]; C", {"USE [a;]]b];", " C"}},
      {"SELECT \"q;\"\"x\"; D", {"SELECT \"q;\"\"x\";", " D"}},
      {"A /* x; /* y; */ z; */; B", {"A /* x; /* y; */ z; */;", " B"}},
      {"A -- c;\nB; C", {"A -- c;\nB;", " C"}},
      {"A 'sin cerrar; B", {"A 'sin cerrar; B"}},
  };
  for (const auto& c : casos) EXPECT_EQ(Trozos(c.sql), c.trozos) << c.sql;
}

// Keywords match in either case and must end where the word ends: USE[a b] counts, USER_X does
// not. DB_NAME is recognised with empty parentheses; with an argument it falls to kOtra.
TEST(Tds, AnalisisDeSentencias) {
  struct Caso {
    std::string sql;
    tds::Clase clase;
    // The name with its quoting undone and its letter case kept. A USE whose name is missing or
    // unclosed stays kUse with an empty base, so it can be told apart from other statements.
    std::string base;
  } casos[] = {
      {"USE ZEFI", tds::Clase::kUse, "ZEFI"},
      {"  use\tzefi ;", tds::Clase::kUse, "zefi"},
      {"/* x */ USE [Mi]]Base] -- fin", tds::Clase::kUse, "Mi]Base"},
      {"USE[a b]", tds::Clase::kUse, "a b"},
      {"USE \"c\"\"d\"", tds::Clase::kUse, "c\"d"},
      {"USE [sin cierre", tds::Clase::kUse, ""},
      {"USE", tds::Clase::kUse, ""},
      {"USER_X = 1", tds::Clase::kOtra, ""},
      {"insert into t values (1)", tds::Clase::kModifica, ""},
      {"\n UPDATE t SET a=1", tds::Clase::kModifica, ""},
      {"DELETE t", tds::Clase::kModifica, ""},
      {"select  db_name ( ) ;", tds::Clase::kNombreBase, ""},
      {"SELECT DB_NAME(5)", tds::Clase::kOtra, ""},
      {"CREATE TABLE t (a int)", tds::Clase::kOtra, ""},
  };
  for (const auto& c : casos) {
    const auto a = tds::Analiza(c.sql);
    EXPECT_EQ(a.clase, c.clase) << c.sql;
    EXPECT_EQ(a.base, c.base) << c.sql;
  }
}

// The rows that INSERT INTO ACTUALIZACION adds, kept for SELECT * FROM
// ACTUALIZACION; any other table, or a form it cannot read, keeps none.
TEST(Tds, FilasDeActualizacion) {
  using Fila = std::optional<std::vector<std::string>>;
  struct Caso {
    std::string sql;
    tds::Clase clase;
    // Literals lose their quotes and N prefix, and a doubled quote becomes one. Anything else
    // stays as source text, and commas inside parentheses do not split it: CONVERT(int, 1, 2) is
    // one value. A row that cannot be read gives nullopt, while the statement stays kModifica.
    Fila fila;
  } casos[] = {
      {"INSERT INTO ACTUALIZACION VALUES (GETDATE(),'2.9.6.1','2.9.6.1 Correciones a programas "
       "preaprobados')",
       tds::Clase::kModifica,
       std::vector<std::string>{"GETDATE()", "2.9.6.1", "2.9.6.1 Correciones a programas preaprobados"}},
      {"insert actualizacion values ( 1 , N'a,b''c' )", tds::Clase::kModifica,
       std::vector<std::string>{"1", "a,b'c"}},
      {"INSERT INTO ACTUALIZACION VALUES (CONVERT(int, 1, 2), 'x');", tds::Clase::kModifica,
       std::vector<std::string>{"CONVERT(int, 1, 2)", "x"}},
      {"INSERT INTO ACTUALIZACIONES VALUES (1)", tds::Clase::kModifica, std::nullopt},
      {"INSERT INTO ACTUALIZACION (a) SELECT 1", tds::Clase::kModifica, std::nullopt},
      {"INSERT INTO ACTUALIZACION VALUES (1, 'sin cierre'", tds::Clase::kModifica, std::nullopt},
      {"UPDATE ACTUALIZACION SET a = 1", tds::Clase::kModifica, std::nullopt},
      {" select * from  Actualizacion ;", tds::Clase::kLeeActualizacion, std::nullopt},
      {"SELECT * FROM ACTUALIZACION WHERE 1 = 0", tds::Clase::kOtra, std::nullopt},
  };
  for (const auto& c : casos) {
    const auto a = tds::Analiza(c.sql);
    EXPECT_EQ(a.clase, c.clase) << c.sql;
    EXPECT_EQ(a.filaActualizacion, c.fila) << c.sql;
  }
}

// PRINT and RAISERROR give messages; only the forms read whole count.
TEST(Tds, AnalisisDeMensajes) {
  struct Caso {
    std::string sql;
    tds::Clase clase;
    std::string mensaje;
    // Statements without these values keep 0 and 1. Severity 26 and state 256 are out of range and
    // make the whole RAISERROR kOtra, with no text kept, as do a message number, a missing state
    // and an open quote. PRINT is looser: an expression such as @x is kept as written.
    int severidad, estado;
  } casos[] = {
      {"PRINT 'hola'", tds::Clase::kPrint, "hola", 0, 1},
      {"print N'it''s; ok' ;", tds::Clase::kPrint, "it's; ok", 0, 1},
      {"PRINT @x;", tds::Clase::kPrint, "@x", 0, 1},
      {"PRINTX 'a'", tds::Clase::kOtra, "", 0, 1},
      {"RAISERROR('Falta el dato', 16, 1)", tds::Clase::kRaiserror, "Falta el dato", 16, 1},
      {" raiserror ( N'aviso' ,10,2 ) WITH NOWAIT;", tds::Clase::kRaiserror, "aviso", 10, 2},
      {"RAISERROR('a''b',0,0)", tds::Clase::kRaiserror, "a'b", 0, 0},
      {"RAISERROR(50001, 16, 1)", tds::Clase::kOtra, "", 0, 1},
      {"RAISERROR('a', 26, 1)", tds::Clase::kOtra, "", 0, 1},
      {"RAISERROR('a', 16, 256)", tds::Clase::kOtra, "", 0, 1},
      {"RAISERROR('a', 16)", tds::Clase::kOtra, "", 0, 1},
      {"RAISERROR('sin cierre, 16, 1)", tds::Clase::kOtra, "", 0, 1},
      {"IF 1 = 0 RAISERROR('nunca', 16, 1)", tds::Clase::kOtra, "", 0, 1},
  };
  for (const auto& c : casos) {
    const auto a = tds::Analiza(c.sql);
    EXPECT_EQ(a.clase, c.clase) << c.sql;
    EXPECT_EQ(a.mensaje, c.mensaje) << c.sql;
    EXPECT_EQ(a.severidad, c.severidad) << c.sql;
    EXPECT_EQ(a.estado, c.estado) << c.sql;
  }
}

TEST(Tds, TextoUtf16IdaYVuelta) {
  const std::string casos[] = {"", "abc", "Descripci\xc3\xb3n \xc3\xb1 \xe2\x82\xac", "\xf0\x9f\x98\x80 x",
                               std::string("a\0b", 3)};
  for (const auto& c : casos) {
    // The result is a string of raw bytes, two for each UTF-16 unit with the low one first, hence
    // the cast on the way back. The case with a NUL inside needs its explicit length of 3.
    const std::string u = tds::Utf16DeUtf8(c);
    EXPECT_EQ(tds::Utf8DeUtf16(reinterpret_cast<const uint8_t*>(u.data()), u.size()), c) << c;
  }
  // Broken input of either side becomes U+FFFD, never a crash or a lost character count.
  const uint8_t suelto[] = {0x00, 0xD8, 0x41, 0x00};  // lone high surrogate, 'A'
  EXPECT_EQ(tds::Utf8DeUtf16(suelto, sizeof suelto),
            "\xef\xbf\xbd"
            "A");
  // U+FFFD is FD FF in this byte order. In these cases each bad byte gets its own: C0 AF gives
  // two, and the three bytes of the encoded surrogate give three, 6 bytes in all.
  EXPECT_EQ(tds::Utf16DeUtf8("\xc3"), std::string("\xfd\xff", 2));
  EXPECT_EQ(tds::Utf16DeUtf8("\xc0\xaf"), std::string("\xfd\xff\xfd\xff", 4));  // overlong '/'
  EXPECT_EQ(tds::Utf16DeUtf8("\xed\xa0\x80").size(), 6u);                       // encoded surrogate
}

TEST(Tds, TextoJson) {
  struct Caso {
    std::string entrada, salida;
  } casos[] = {
      {"", "\"\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"l\r\n\t", "\"l\\u000d\\u000a\\u0009\""},
      {std::string("\0\x1f", 2), "\"\\u0000\\u001f\""},
      {"\xc3\xb1 \xe2\x82\xac /", "\"\xc3\xb1 \xe2\x82\xac /\""},
  };
  for (const auto& c : casos) EXPECT_EQ(tds::JsonTexto(c.entrada), c.salida) << c.entrada;
}

TEST(Tds, RespuestaSeParteEnPaquetes) {
  const std::string cuerpo(10000, 'x');
  const std::string p = tds::Empaqueta(tds::kRespuesta, cuerpo, 4096, 0x0133);
  // A packet of 4,096 holds 4,088 bytes of body after its 8-byte header, so 10,000 splits into
  // 4,088, 4,088 and 1,824: three headers.
  ASSERT_EQ(p.size(), cuerpo.size() + 3 * 8);
  size_t pos = 0;
  int id = 1;
  std::string junto;
  while (pos < p.size()) {
    // The length is big-endian. char may be signed, so without the casts a byte from 0x80 up would
    // turn negative and spoil the sum.
    const size_t largo = (static_cast<uint8_t>(p[pos + 2]) << 8) | static_cast<uint8_t>(p[pos + 3]);
    ASSERT_LE(largo, 4096u);
    EXPECT_EQ(p[pos], tds::kRespuesta);
    // The status is 1 in the last packet and 0 in those before it. Bytes 4 and 5 repeat the 0x0133
    // passed in, high byte first, and byte 6 numbers the packets from 1.
    EXPECT_EQ(p[pos + 1], pos + largo == p.size() ? 1 : 0);
    EXPECT_EQ(p[pos + 4], 0x01);
    EXPECT_EQ(p[pos + 5], 0x33);
    EXPECT_EQ(p[pos + 6], id++);
    junto += p.substr(pos + 8, largo - 8);
    pos += largo;
  }
  EXPECT_EQ(junto, cuerpo);
  // An empty body still makes one packet, a bare header.
  EXPECT_EQ(tds::Empaqueta(tds::kRespuesta, "", 4096, 1).size(), 8u);
}

// A LOGIN7 as a client writes it (password scrambled).
std::string Login7(const std::u16string& usuario, const std::u16string& clave, const std::u16string& base) {
  // The fixed part, zero-filled. The texts are appended after it, so the first one starts at
  // offset 94.
  std::string d(94, '\0');
  auto pon16 = [&](size_t pos, size_t v) {
    d[pos] = static_cast<char>(v & 0xFF);
    d[pos + 1] = static_cast<char>(v >> 8);
  };
  // Writes the offset and the length in characters, not bytes, then appends the text. The offset
  // is the current size, so it has to be taken before appending: "sa" gets offset 94 and length 2,
  // fills 4 bytes, and the password starts at 98.
  auto campo = [&](size_t pos, const std::u16string& t, bool revuelto) {
    pon16(pos, d.size());
    pon16(pos + 2, t.size());
    for (const char16_t c : t) {
      for (uint8_t b : {static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>(c >> 8)}) {
        // Swaps the two halves of the byte, then applies XOR: 'x' is 0x78, becomes 0x87, then
        // 0x22. LeeLogin7 has to undo the steps in reverse order.
        if (revuelto) b = static_cast<uint8_t>(((b << 4) | (b >> 4)) ^ 0xA5);
        d.push_back(static_cast<char>(b));
      }
    }
  };
  // Bytes 4 to 7 read 04 00 00 74, low byte first, which is the 0x74000004 expected below.
  d[4] = 0x04, d[7] = 0x74;
  d[9] = 0x10;  // 4096
  campo(40, usuario, false);
  campo(44, clave, true);
  campo(68, base, false);
  // The total length goes in last, once all texts are in place. It fills two bytes, enough for
  // messages below 65,536.
  pon16(0, d.size());
  return d;
}

TEST(Tds, LeeLogin7) {
  const auto l = tds::LeeLogin7(Login7(u"sa", u"p\u00e1;=}x", u"ZEFI"));
  ASSERT_TRUE(l.has_value());
  EXPECT_EQ(l->usuario, "sa");
  EXPECT_EQ(l->clave, "p\xc3\xa1;=}x");
  EXPECT_EQ(l->baseDatos, "ZEFI");
  EXPECT_EQ(l->versionTds, 0x74000004u);
  EXPECT_EQ(l->tamPaquete, 4096u);

  std::string corto = Login7(u"sa", u"x", u"");
  corto.resize(corto.size() - 1);  // the declared length no longer fits
  EXPECT_FALSE(tds::LeeLogin7(corto).has_value());
  // Shorter than the 94 bytes of the fixed part.
  EXPECT_FALSE(tds::LeeLogin7(std::string(50, '\0')).has_value());
}

TEST(Tds, LeeLote) {
  // The header block starts with its own total length, low byte first and counting itself: 0x16 is
  // 22, the 4 bytes of the length plus 18 of filler. The text begins right after it.
  std::string conCabeceras =
      std::string("\x16\0\0\0", 4) + std::string(18, '\1') + std::string("U\0S\0E\0", 6);
  EXPECT_EQ(tds::LeeLote(conCabeceras, true), "USE");
  EXPECT_EQ(tds::LeeLote(std::string("U\0", 2), false), "U");
  // Three refusals: a block of 255 bytes when 4 are there, a block of 2 that could not hold its
  // own length, and a valid block followed by one byte, half a UTF-16 unit.
  EXPECT_FALSE(tds::LeeLote(std::string("\xff\0\0\0", 4), true).has_value());
  EXPECT_FALSE(tds::LeeLote(std::string("\x02\0\0\0", 4), true).has_value());
  EXPECT_FALSE(tds::LeeLote(std::string("\x04\0\0\0U", 5), true).has_value());
}

}  // namespace
