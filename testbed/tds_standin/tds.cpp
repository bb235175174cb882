/*
 * Converts TDS payloads into UTF-8 text and values, and answers into TDS bytes, keeping no state
 * but the buffer inside a Tokens object. On the way in, LeeLogin7 and LeeLote check the lengths a
 * payload claims before reading through them; Sentencias cuts batch text into byte ranges and
 * Analiza classifies the text of one. On the way out, Tokens methods append to one stream in call
 * order, so columns must come before rows and rows before their DONE; Empaqueta then cuts the
 * stream into packets. The scanning helpers take a position and return the one after what they
 * read, with npos for a failed match where one is possible.
 */
#include "testbed/tds_standin/tds.h"

#include <algorithm>
#include <cctype>

namespace tds_standin::tds {
namespace {

constexpr char32_t kReemplazo = 0xFFFD;
// In UTF-16 units, so 8000 bytes; this keeps a whole message token within the 16-bit length that
// Mensaje writes.
constexpr size_t kMaxCaracteresMensaje = 4000;
// Doubled, it is both the byte size that ColumnasTexto declares and the cut that FilaTextos
// applies, so a value cannot outgrow its column.
constexpr uint16_t kMaxCaracteresFila = 4000;  // NVARCHAR(4000)

// Appends the shortest form, one to four bytes: U+00F3 gives C3 B3. Nothing is checked here, so
// callers must have combined or replaced surrogates and kept to U+10FFFF.
void AnadeUtf8(std::string& s, char32_t c) {
  if (c < 0x80) {
    s.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    s.push_back(static_cast<char>(0xC0 | (c >> 6)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    s.push_back(static_cast<char>(0xE0 | (c >> 12)));
    s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    s.push_back(static_cast<char>(0xF0 | (c >> 18)));
    s.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Low byte first. Tokens::U16 comes through here too, and U32 and U64 through U16, so this sets
// the byte order of text and integers alike.
void AnadeUnidad(std::string& s, uint16_t u) {
  s.push_back(static_cast<char>(u & 0xFF));
  s.push_back(static_cast<char>(u >> 8));
}

// No bounds check: the caller must know that d holds pos + 2 bytes. The uint8_t casts keep bytes
// from 0x80 up from sign-extending over the other half.
uint16_t LeeU16(std::string_view d, size_t pos) {
  return static_cast<uint16_t>(static_cast<uint8_t>(d[pos]) | (static_cast<uint8_t>(d[pos + 1]) << 8));
}

uint32_t LeeU32(std::string_view d, size_t pos) {
  return static_cast<uint32_t>(LeeU16(d, pos)) | (static_cast<uint32_t>(LeeU16(d, pos + 2)) << 16);
}

// The cast matters where char is signed: toupper is undefined for the negative values that
// non-ASCII bytes would give.
char Mayuscula(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool EsBlanco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Skips blanks and comments from `pos`.
size_t SaltaBlancos(std::string_view s, size_t pos) {
  while (pos < s.size()) {
    if (EsBlanco(s[pos])) {
      ++pos;
    } else if (s.compare(pos, 2, "--") == 0) {
      const size_t fin = s.find('\n', pos);
      pos = fin == std::string_view::npos ? s.size() : fin + 1;
    } else if (s.compare(pos, 2, "/*") == 0) {
      int nivel = 0;
      while (pos < s.size()) {
        if (s.compare(pos, 2, "/*") == 0) {
          ++nivel;
          pos += 2;
        } else if (s.compare(pos, 2, "*/") == 0) {
          pos += 2;
          if (--nivel == 0) break;
        } else {
          ++pos;
        }
      }
    } else {
      break;
    }
  }
  return pos;
}

// Reads a delimited identifier or string starting at s[pos] == abre; the
// closing character doubled stands for itself. Returns the position after it.
size_t SaltaDelimitado(std::string_view s, size_t pos, char cierra, std::string* contenido) {
  // contenido may be null when only the end matters. It is appended to as reading goes on, so
  // after an unterminated text it holds a partial value that callers must discard.
  ++pos;
  while (pos < s.size()) {
    if (s[pos] == cierra) {
      // The doubled closer has to be tested before the end is accepted: "[na]]me]" yields "na]me",
      // not "na".
      if (pos + 1 < s.size() && s[pos + 1] == cierra) {
        if (contenido) contenido->push_back(cierra);
        pos += 2;
        continue;
      }
      return pos + 1;
    }
    if (contenido) contenido->push_back(s[pos]);
    ++pos;
  }
  return std::string_view::npos;  // unterminated
}

// A string literal ('..' or N'..') at s[pos]; the position after it, or npos
// when there is none there.
size_t Literal(std::string_view s, size_t pos, std::string* contenido) {
  // A word that merely starts with N, such as NULL, fails the quote test next; callers still hold
  // their own position and can read it another way.
  if (pos < s.size() && (s[pos] == 'N' || s[pos] == 'n')) ++pos;
  if (pos >= s.size() || s[pos] != '\'') return std::string_view::npos;
  contenido->clear();
  return SaltaDelimitado(s, pos, '\'', contenido);
}

// Blanks, a ",", blanks; the position after them, or npos.
size_t Coma(std::string_view s, size_t pos) {
  pos = SaltaBlancos(s, pos);
  if (pos >= s.size() || s[pos] != ',') return std::string_view::npos;
  return SaltaBlancos(s, pos + 1);
}

// Decimal digits at s[pos] (at most 9); the position after them, or npos.
size_t Entero(std::string_view s, size_t pos, int64_t* valor) {
  // Nine digits cannot overflow the value. A tenth stays unread and makes the caller's next
  // separator test fail; a sign is not accepted either.
  size_t fin = pos;
  *valor = 0;
  while (fin < s.size() && fin - pos < 9 && std::isdigit(static_cast<unsigned char>(s[fin])))
    *valor = *valor * 10 + (s[fin++] - '0');
  return fin == pos ? std::string_view::npos : fin;
}

// The next word at `pos`, upper-cased, and the position after it.
size_t Palabra(std::string_view s, size_t pos, std::string* palabra) {
  // When no word character follows the blanks, palabra ends up empty, which matches none of the
  // keywords callers compare with.
  pos = SaltaBlancos(s, pos);
  palabra->clear();
  while (pos < s.size() && (std::isalnum(static_cast<unsigned char>(s[pos])) || s[pos] == '_'))
    palabra->push_back(Mayuscula(s[pos++]));
  return pos;
}

// After INSERT: `INTO ACTUALIZACION VALUES (v, ...)`, the values; nothing
// for any other table or form. A value is a literal or the text up to the
// next "," or ")" outside parentheses.
std::optional<std::vector<std::string>> FilaActualizacion(std::string_view s, size_t pos) {
  std::string palabra;
  pos = Palabra(s, pos, &palabra);
  // INTO is optional: without it, palabra already holds the table name for the next test.
  if (palabra == "INTO") pos = Palabra(s, pos, &palabra);
  if (palabra != "ACTUALIZACION") return std::nullopt;
  pos = Palabra(s, pos, &palabra);
  if (palabra != "VALUES") return std::nullopt;
  pos = SaltaBlancos(s, pos);
  if (pos >= s.size() || s[pos] != '(') return std::nullopt;
  std::vector<std::string> valores;
  pos = SaltaBlancos(s, pos + 1);
  while (pos < s.size()) {
    std::string valor;
    // Literals are tried first so that a comma or parenthesis inside the quotes does not end the
    // value.
    const size_t tras = Literal(s, pos, &valor);
    if (tras != std::string_view::npos) {
      pos = SaltaBlancos(s, tras);
    } else {
      // Parentheses are counted so that a call stays whole: in "GETDATE(), 'x'" the "(" raises
      // nivel to 1, its ")" only lowers it again, and the "," at level 0 ends the value as
      // "GETDATE()".
      int nivel = 0;
      const size_t desde = pos;
      while (pos < s.size() && !(nivel == 0 && (s[pos] == ',' || s[pos] == ')'))) {
        if (s[pos] == '(') ++nivel;
        if (s[pos] == ')') --nivel;
        ++pos;
      }
      size_t hasta = pos;
      while (hasta > desde && EsBlanco(s[hasta - 1])) --hasta;
      valor = std::string(s.substr(desde, hasta - desde));
    }
    valores.push_back(std::move(valor));
    // The text ended before the list's ")", so the values collected so far are dropped.
    if (pos >= s.size()) return std::nullopt;
    if (s[pos] == ')') return valores;
    if (s[pos] != ',') return std::nullopt;
    pos = SaltaBlancos(s, pos + 1);
  }
  return std::nullopt;
}

}  // namespace

std::string Utf8DeUtf16(const uint8_t* datos, size_t bytes) {
  std::string s;
  // Only a size hint: one byte per unit as for ASCII, plus some room for longer characters.
  s.reserve(bytes / 2 + bytes / 8);
  const size_t n = bytes / 2;
  for (size_t i = 0; i < n; ++i) {
    char32_t u = datos[2 * i] | (datos[2 * i + 1] << 8);
    // A high surrogate needs a low one after it: D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200
    // = U+1F600. If the next unit is no low surrogate it is not consumed, and the next round reads
    // it on its own.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
      const char32_t v = datos[2 * i + 2] | (datos[2 * i + 3] << 8);
      if (v >= 0xDC00 && v <= 0xDFFF) {
        AnadeUtf8(s, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
        ++i;
        continue;
      }
    }
    if (u >= 0xD800 && u <= 0xDFFF) u = kReemplazo;
    AnadeUtf8(s, u);
  }
  return s;
}

std::string Utf16DeUtf8(std::string_view texto) {
  std::string s;
  s.reserve(texto.size() * 2);
  size_t i = 0;
  while (i < texto.size()) {
    const auto b = static_cast<uint8_t>(texto[i]);
    // These defaults stand for a byte that cannot start a sequence, such as a stray continuation
    // byte: one replacement character, one byte consumed.
    char32_t c = kReemplazo;
    size_t largo = 1;
    // The least code point that needs this many bytes; anything below it is an overlong form and
    // gets rejected, as C0 80 does.
    char32_t minimo = 0;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      largo = 2, c = b & 0x1F, minimo = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      largo = 3, c = b & 0x0F, minimo = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      largo = 4, c = b & 0x07, minimo = 0x10000;
    }
    if (largo > 1) {
      bool valido = i + largo <= texto.size();
      for (size_t k = 1; valido && k < largo; ++k) {
        const auto cb = static_cast<uint8_t>(texto[i + k]);
        if ((cb & 0xC0) != 0x80) {
          valido = false;
        } else {
          c = (c << 6) | (cb & 0x3F);
        }
      }
      if (!valido || c < minimo || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        // Only the first byte is given up, so a good character after a broken sequence survives:
        // C3 41 gives U+FFFD and then "A".
        c = kReemplazo;
        largo = 1;
      }
    }
    i += largo;
    if (c >= 0x10000) {
      // The inverse of the pairing in Utf8DeUtf16: U+1F600 leaves 0xF600, whose upper bits 0x3D
      // give D83D and lower ten bits 0x200 give DE00.
      c -= 0x10000;
      AnadeUnidad(s, static_cast<uint16_t>(0xD800 + (c >> 10)));
      AnadeUnidad(s, static_cast<uint16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      AnadeUnidad(s, static_cast<uint16_t>(c));
    }
  }
  return s;
}

std::string JsonTexto(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  s.reserve(utf8.size() + 2);
  s.push_back('"');
  for (const char c : utf8) {
    const auto u = static_cast<uint8_t>(c);
    if (c == '"' || c == '\\') {
      s.push_back('\\');
      s.push_back(c);
    } else if (u < 0x20) {
      s += "\\u00";
      s.push_back(kHex[u >> 4]);
      s.push_back(kHex[u & 0xF]);
    } else {
      s.push_back(c);
    }
  }
  s.push_back('"');
  return s;
}

bool IgualesSinCaso(std::string_view a, std::string_view b) {
  // The size test comes first because std::equal is given no end for b and would read past a
  // shorter one.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Mayuscula(x) == Mayuscula(y); });
}

void Tokens::U16(uint16_t v) { AnadeUnidad(datos_, v); }

void Tokens::U32(uint32_t v) {
  U16(static_cast<uint16_t>(v));
  U16(static_cast<uint16_t>(v >> 16));
}

void Tokens::U64(uint64_t v) {
  U32(static_cast<uint32_t>(v));
  U32(static_cast<uint32_t>(v >> 32));
}

void Tokens::TextoB(std::string_view utf8) {
  std::string u = Utf16DeUtf8(utf8);
  // Cut before counting, so that the one-byte count, in UTF-16 units and not bytes, matches the
  // text appended.
  if (u.size() > 255 * 2) u.resize(255 * 2);
  U8(static_cast<uint8_t>(u.size() / 2));
  datos_ += u;
}

void Tokens::TextoUs(std::string_view utf8) {
  std::string u = Utf16DeUtf8(utf8);
  if (u.size() > kMaxCaracteresMensaje * 2) u.resize(kMaxCaracteresMensaje * 2);
  U16(static_cast<uint16_t>(u.size() / 2));
  datos_ += u;
}

// On the wire orden goes before filas, the reverse of the parameter order.
void Tokens::Done(uint16_t estado, uint64_t filas, uint16_t orden) {
  U8(0xFD);
  U16(estado);
  U16(orden);
  U64(filas);
}

void Tokens::Mensaje(uint8_t token, int32_t numero, uint8_t estado, uint8_t clase, std::string_view mensaje) {
  U8(token);
  // The length is not known until the texts are converted, so its place is held with 0 and filled
  // in at the end.
  const size_t marca = datos_.size();
  U16(0);
  U32(static_cast<uint32_t>(numero));
  U8(estado);
  U8(clase);
  TextoUs(mensaje);
  // Server name, procedure name and line number close the token, in this order.
  TextoB("tds-standin");
  TextoB("");
  U32(1);
  // The length field does not count itself, hence the 2; the token byte lies before marca and is
  // not counted either.
  const size_t largo = datos_.size() - marca - 2;
  datos_[marca] = static_cast<char>(largo & 0xFF);
  datos_[marca + 1] = static_cast<char>(largo >> 8);
}

void Tokens::Error(int32_t numero, uint8_t estado, uint8_t clase, std::string_view mensaje) {
  Mensaje(0xAA, numero, estado, clase, mensaje);
}

void Tokens::Info(int32_t numero, uint8_t estado, uint8_t clase, std::string_view mensaje) {
  Mensaje(0xAB, numero, estado, clase, mensaje);
}

void Tokens::CambioTexto(uint8_t tipo, std::string_view nuevo, std::string_view viejo) {
  // Built apart so that its size is known before the length is written. TextoB caps both texts, so
  // the body is at most 1 + 511 + 511 bytes.
  Tokens t;
  t.U8(tipo);
  t.TextoB(nuevo);
  t.TextoB(viejo);
  U8(0xE3);
  U16(static_cast<uint16_t>(t.datos_.size()));
  datos_ += t.datos_;
}

void Tokens::CambioIntercalacion() {
  static constexpr uint8_t kCp1252[] = {0x09, 0x04, 0xD0, 0x00, 0x34};
  U8(0xE3);
  // Type, length of the new value, its 5 bytes and the length of the old value: 8. It is added up
  // by hand and must follow any change to the fields below.
  U16(1 + 1 + sizeof kCp1252 + 1);
  U8(7);
  U8(sizeof kCp1252);
  for (const uint8_t b : kCp1252) U8(b);
  U8(0);
}

void Tokens::LoginAck(uint32_t versionTds) {
  Tokens t;
  t.U8(1);
  // The version goes out high byte first, unlike the integers of U32: 0x74000004 is sent as 74 00
  // 00 04.
  for (int desplazamiento = 24; desplazamiento >= 0; desplazamiento -= 8) {
    t.U8(static_cast<uint8_t>(versionTds >> desplazamiento));
  }
  t.TextoB("Microsoft SQL Server");
  for (const uint8_t b : {15, 0, 0x07, 0xD0}) t.U8(b);
  U8(0xAD);
  U16(static_cast<uint16_t>(t.datos_.size()));
  datos_ += t.datos_;
}

void Tokens::ColumnaTexto(std::string_view columna) { ColumnasTexto({std::string(columna)}); }

void Tokens::FilaTexto(std::string_view valor) { FilaTextos({std::string(valor)}); }

void Tokens::ColumnasTexto(const std::vector<std::string>& columnas) {
  // The same bytes that CambioIntercalacion announces; change both together.
  static constexpr uint8_t kCp1252[] = {0x09, 0x04, 0xD0, 0x00, 0x34};
  U8(0x81);  // COLMETADATA
  U16(static_cast<uint16_t>(columnas.size()));
  for (const std::string& columna : columnas) {
    U32(0);       // user type
    U16(0x0001);  // nullable
    U8(0xE7);     // NVARCHAR
    U16(kMaxCaracteresFila * 2);
    for (const uint8_t b : kCp1252) U8(b);
    TextoB(columna);
  }
}

// The row carries no count of its own: valores must hold one entry per column declared in
// ColumnasTexto, or the client misreads everything after it.
void Tokens::FilaTextos(const std::vector<std::optional<std::string>>& valores) {
  U8(0xD1);  // ROW
  for (const auto& valor : valores) {
    if (!valor) {
      // Cannot be mistaken for a length, since values stop at 8000 bytes. An empty string is sent
      // with length 0 and so stays distinct from NULL.
      U16(0xFFFF);  // NULL
      continue;
    }
    std::string v = Utf16DeUtf8(*valor);
    if (v.size() > kMaxCaracteresFila * 2) v.resize(kMaxCaracteresFila * 2);
    // This length is in bytes, where TextoB and TextoUs count characters.
    U16(static_cast<uint16_t>(v.size()));
    datos_ += v;
  }
}

void Tokens::ResultadoTexto(std::string_view columna, std::string_view valor, uint16_t estadoDone) {
  ColumnaTexto(columna);
  FilaTexto(valor);
  // kDoneCuenta is added here because without it the client disregards the row count; callers pass
  // only the other bits.
  Done(estadoDone | kDoneCuenta, 1, 0xC1);
}

std::string Empaqueta(uint8_t tipo, std::string_view cuerpo, size_t tamPaquete, uint16_t spid) {
  // tamPaquete must be greater than kCabecera, or carga becomes 0 or wraps around, and must fit
  // the 16-bit length of the header.
  const size_t carga = tamPaquete - kCabecera;
  // Rounded up: 1000 bytes in packets of 512 leave 504 each, so two packets carrying 504 and 496.
  // An empty body still needs one packet, to end the message.
  const size_t paquetes = cuerpo.empty() ? 1 : (cuerpo.size() + carga - 1) / carga;
  std::string s;
  s.reserve(cuerpo.size() + paquetes * kCabecera);
  for (size_t i = 0; i < paquetes; ++i) {
    const std::string_view trozo = cuerpo.substr(i * carga, carga);
    const size_t largo = trozo.size() + kCabecera;
    s.push_back(static_cast<char>(tipo));
    // Only the last packet carries the end-of-message bit; the receiver keeps collecting until it
    // sees it.
    s.push_back(static_cast<char>(i + 1 == paquetes ? 0x01 : 0x00));
    // Length and spid are big-endian in the header, unlike the tokens inside.
    s.push_back(static_cast<char>(largo >> 8));
    s.push_back(static_cast<char>(largo & 0xFF));
    s.push_back(static_cast<char>(spid >> 8));
    s.push_back(static_cast<char>(spid & 0xFF));
    // Numbered from 1 and wrapping at a byte, so the 256th packet is number 0.
    s.push_back(static_cast<char>((i + 1) & 0xFF));
    s.push_back(0);
    s.append(trozo);
  }
  return s;
}

std::string CuerpoPrelogin() {
  // VERSION at 11 (6 bytes), ENCRYPTION at 17 (1 byte), terminator.
  static constexpr uint8_t kCuerpo[] = {0x00, 0x00, 0x0B, 0x00, 0x06, 0x01, 0x00, 0x11, 0x00,
                                        0x01, 0xFF, 15,   0,    0x07, 0xD0, 0,    0,    0x02};
  // The size is given because the body contains zero bytes, at which a plain C-string construction
  // would stop.
  return std::string(reinterpret_cast<const char*>(kCuerpo), sizeof kCuerpo);
}

std::optional<DatosLogin> LeeLogin7(std::string_view cuerpo) {
  constexpr size_t kFijo = 72;  // through the Database offset/length pair
  if (cuerpo.size() < kFijo) return std::nullopt;
  const size_t total = LeeU32(cuerpo, 0);
  // The claimed total must cover the fixed part and lie within the payload. The fields are then
  // checked against d, so none can reach into bytes after the claimed end.
  if (total < kFijo || total > cuerpo.size()) return std::nullopt;
  const std::string_view d = cuerpo.substr(0, total);
  DatosLogin login;
  login.versionTds = LeeU32(d, 4);
  login.tamPaquete = LeeU32(d, 8);
  auto campo = [&](size_t pos, std::string* texto, bool clave) {
    // Each field is an offset from the start of the payload and a length in characters, hence the
    // doubling. Two 16-bit values cannot overflow the sum tested below.
    const size_t desde = LeeU16(d, pos);
    const size_t bytes = static_cast<size_t>(LeeU16(d, pos + 2)) * 2;
    if (desde + bytes > d.size()) return false;
    std::string crudo(d.substr(desde, bytes));
    if (clave) {
      // LOGIN7 swaps the halves of each password byte and then XORs it with A5, so this undoes the
      // XOR first: B3 becomes 16, then 61, "a". It has to happen before the UTF-16 conversion.
      for (char& c : crudo) {
        const auto b = static_cast<uint8_t>(static_cast<uint8_t>(c) ^ 0xA5);
        c = static_cast<char>(static_cast<uint8_t>((b << 4) | (b >> 4)));
      }
    }
    *texto = Utf8DeUtf16(reinterpret_cast<const uint8_t*>(crudo.data()), crudo.size());
    return true;
  };
  if (!campo(40, &login.usuario, false) || !campo(44, &login.clave, true) ||
      !campo(68, &login.baseDatos, false)) {
    return std::nullopt;
  }
  return login;
}

std::optional<std::string> LeeLote(std::string_view cuerpo, bool conCabeceras) {
  size_t desde = 0;
  if (conCabeceras) {
    if (cuerpo.size() < 4) return std::nullopt;
    // The first four bytes give the size of all the headers, themselves included, so 4 is the
    // least valid value and the SQL text starts at that offset.
    desde = LeeU32(cuerpo, 0);
    if (desde < 4 || desde > cuerpo.size()) return std::nullopt;
  }
  // Tested here because Utf8DeUtf16 would drop an odd last byte silently.
  if ((cuerpo.size() - desde) % 2 != 0) return std::nullopt;
  return Utf8DeUtf16(reinterpret_cast<const uint8_t*>(cuerpo.data() + desde), cuerpo.size() - desde);
}

std::vector<Sentencia> Sentencias(std::string_view sql) {
  std::vector<Sentencia> piezas;
  size_t inicio = 0;
  size_t pos = 0;
  bool contenido = false;
  // inicio moves on even when the piece is dropped: "USE a; ; PRINT 'b;c'" gives [0, 6) and [8,
  // 20), the lone ";" going to neither.
  auto cierra = [&](size_t fin) {
    if (contenido) piezas.push_back({inicio, fin});
    inicio = fin;
    contenido = false;
  };
  while (pos < sql.size()) {
    // Comments are skipped before anything else is looked at, so a ";" or a quote inside one has
    // no effect.
    const size_t salto = SaltaBlancos(sql, pos);
    if (salto != pos) {
      pos = salto;
      continue;
    }
    const char c = sql[pos];
    if (c == ';') {
      cierra(++pos);
      continue;
    }
    contenido = true;
    if (c == '\'' || c == '"' || c == '[') {
      pos = SaltaDelimitado(sql, pos, c == '[' ? ']' : c, nullptr);
      // An unterminated quote or bracket takes the rest of the batch into this piece.
      if (pos == std::string_view::npos) pos = sql.size();
    } else {
      // Going byte by byte is fine in UTF-8: the bytes of a multibyte character are all 0x80 or
      // above and never equal a delimiter.
      ++pos;
    }
  }
  // Closes a last piece that has no ";" of its own.
  cierra(sql.size());
  return piezas;
}

Analisis Analiza(std::string_view s) {
  Analisis a;
  size_t pos = SaltaBlancos(s, 0);
  size_t fin = pos;
  while (fin < s.size() && (std::isalnum(static_cast<unsigned char>(s[fin])) || s[fin] == '_')) ++fin;
  std::string clave;
  for (size_t i = pos; i < fin; ++i) clave.push_back(Mayuscula(s[i]));

  if (clave == "USE") {
    a.clase = Clase::kUse;
    pos = SaltaBlancos(s, fin);
    if (pos >= s.size()) return a;
    if (pos == fin && s[pos] != '[' && s[pos] != '"') return a;  // e.g. USEx
    if (s[pos] == '[' || s[pos] == '"') {
      std::string nombre;
      // An unterminated name leaves base empty instead of holding the part read.
      if (SaltaDelimitado(s, pos, s[pos] == '[' ? ']' : '"', &nombre) != std::string_view::npos) {
        a.base = std::move(nombre);
      }
    } else {
      size_t f = pos;
      while (f < s.size() && !EsBlanco(s[f]) && s[f] != ';') ++f;
      a.base = std::string(s.substr(pos, f - pos));
    }
    return a;
  }
  if (clave == "INSERT" || clave == "UPDATE" || clave == "DELETE" || clave == "MERGE") {
    a.clase = Clase::kModifica;
    if (clave == "INSERT") a.filaActualizacion = FilaActualizacion(s, fin);
    return a;
  }
  if (clave == "PRINT") {
    a.clase = Clase::kPrint;
    pos = SaltaBlancos(s, fin);
    const size_t tras = Literal(s, pos, &a.mensaje);
    if (tras == std::string_view::npos) {
      // Not a literal: the expression's own text is the message, less trailing blanks and ";", so
      // "PRINT @x ;" gives "@x". This also replaces what an unterminated literal left in
      // a.mensaje.
      size_t f = s.size();
      while (f > pos && (EsBlanco(s[f - 1]) || s[f - 1] == ';')) --f;
      a.mensaje = std::string(s.substr(pos, f - pos));
    }
    return a;
  }
  if (clave == "RAISERROR") {
    // Filled apart from a, since Literal stores the text before the numbers are checked; a form
    // that fails later returns a untouched, as kOtra.
    Analisis r;
    r.clase = Clase::kRaiserror;
    pos = SaltaBlancos(s, fin);
    int64_t severidad = -1, estado = -1;
    // Each step runs only if the one before did not return npos. RAISERROR('x', 16, 1) WITH NOWAIT
    // gives severity 16 and state 1, as nothing after the ")" is read; the upper limits make both
    // values fit a uint8_t.
    if (pos < s.size() && s[pos] == '(' &&
        (pos = Literal(s, SaltaBlancos(s, pos + 1), &r.mensaje)) != std::string_view::npos &&
        (pos = Coma(s, pos)) != std::string_view::npos &&
        (pos = Entero(s, pos, &severidad)) != std::string_view::npos &&
        (pos = Coma(s, pos)) != std::string_view::npos &&
        (pos = Entero(s, pos, &estado)) != std::string_view::npos &&
        (pos = SaltaBlancos(s, pos)) < s.size() && s[pos] == ')' && severidad <= 25 && estado <= 255) {
      r.severidad = static_cast<uint8_t>(severidad);
      r.estado = static_cast<uint8_t>(estado);
      return r;
    }
    return a;
  }
  // With blanks removed and letters upper-cased, "select db_name ( ) ;" matches too. Comments
  // before the statement are already skipped, but one inside it stays in the text and leaves the
  // class at kOtra.
  std::string compacto;
  for (size_t i = pos; i < s.size(); ++i) {
    if (!EsBlanco(s[i])) compacto.push_back(Mayuscula(s[i]));
  }
  while (!compacto.empty() && compacto.back() == ';') compacto.pop_back();
  if (compacto == "SELECTDB_NAME()") a.clase = Clase::kNombreBase;
  if (compacto == "SELECT*FROMACTUALIZACION") a.clase = Clase::kLeeActualizacion;
  return a;
}

}  // namespace tds_standin::tds
