// Wire-level pieces of the stand-in: text conversion, token encoding, the
// reading of LOGIN7, and the little SQL reading it needs (statement
// boundaries, USE). Pure functions, so they are tested without sockets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tds_standin::tds {

// Packet types.
inline constexpr uint8_t kLote = 0x01;
inline constexpr uint8_t kRpc = 0x03;
inline constexpr uint8_t kRespuesta = 0x04;
inline constexpr uint8_t kAtencion = 0x06;
inline constexpr uint8_t kTransaccion = 0x0E;
inline constexpr uint8_t kLogin7 = 0x10;
inline constexpr uint8_t kPrelogin = 0x12;

// DONE status bits.
inline constexpr uint16_t kDoneMas = 0x01;
inline constexpr uint16_t kDoneError = 0x02;
inline constexpr uint16_t kDoneCuenta = 0x10;
inline constexpr uint16_t kDoneAtencion = 0x20;

inline constexpr size_t kCabecera = 8;

// UTF-16LE bytes -> UTF-8. Unpaired surrogates become U+FFFD; an odd trailing
// byte is ignored (callers reject odd lengths where it matters).
std::string Utf8DeUtf16(const uint8_t* datos, size_t bytes);
// UTF-8 -> UTF-16LE bytes. Invalid sequences become U+FFFD.
std::string Utf16DeUtf8(std::string_view texto);

// A JSON string literal (quotes included). Control characters as \u00XX.
std::string JsonTexto(std::string_view utf8);

// ASCII case-insensitive equality (server names and logins ignore case).
bool IgualesSinCaso(std::string_view a, std::string_view b);

// Builds the token stream of one answer. Little-endian throughout.
class Tokens {
 public:
  void Done(uint16_t estado, uint64_t filas = 0, uint16_t orden = 0);
  void Error(int32_t numero, uint8_t estado, uint8_t clase, std::string_view mensaje);
  void Info(int32_t numero, uint8_t estado, uint8_t clase, std::string_view mensaje);
  void CambioTexto(uint8_t tipo, std::string_view nuevo, std::string_view viejo);
  void CambioIntercalacion();  // CP1252, case-insensitive
  void LoginAck(uint32_t versionTds);
  // One-column NVARCHAR result with one row, followed by its DONE (count 1).
  void ResultadoTexto(std::string_view columna, std::string_view valor, uint16_t estadoDone);
  // The same in pieces: the column, then rows, for a result that goes on
  // with something else than its DONE.
  void ColumnaTexto(std::string_view columna);
  void FilaTexto(std::string_view valor);
  // A result of several NVARCHAR columns; a value that is nullopt is NULL.
  void ColumnasTexto(const std::vector<std::string>& columnas);
  void FilaTextos(const std::vector<std::optional<std::string>>& valores);

  const std::string& Datos() const { return datos_; }

 private:
  void Mensaje(uint8_t token, int32_t numero, uint8_t estado, uint8_t clase, std::string_view mensaje);
  void U8(uint8_t v) { datos_.push_back(static_cast<char>(v)); }
  void U16(uint16_t v);
  void U32(uint32_t v);
  void U64(uint64_t v);
  void TextoB(std::string_view utf8);   // u8 character count + UTF-16LE
  void TextoUs(std::string_view utf8);  // u16 character count + UTF-16LE
  std::string datos_;
};

// Cuts a message payload into packets of at most `tamPaquete` bytes (header
// included), ready for one write.
std::string Empaqueta(uint8_t tipo, std::string_view cuerpo, size_t tamPaquete, uint16_t spid);

// The PRELOGIN answer: version, and encryption not supported.
std::string CuerpoPrelogin();

struct DatosLogin {
  uint32_t versionTds = 0;
  uint32_t tamPaquete = 0;
  std::string usuario;
  std::string clave;
  std::string baseDatos;
};
// Reads a LOGIN7 payload; nullopt when it is malformed.
std::optional<DatosLogin> LeeLogin7(std::string_view cuerpo);

// The SQL text of a batch payload (after ALL_HEADERS for TDS 7.2 and later);
// nullopt when malformed.
std::optional<std::string> LeeLote(std::string_view cuerpo, bool conCabeceras);

// Statement pieces of a batch: cut at ";" outside quotes, brackets and
// comments. Offsets are byte positions in the UTF-8 text; the ";" belongs to
// the piece it closes. Pieces holding only blanks and comments are dropped.
struct Sentencia {
  size_t inicio = 0;
  size_t fin = 0;
};
std::vector<Sentencia> Sentencias(std::string_view sql);

// What the stand-in makes of one statement.
enum class Clase { kOtra, kUse, kModifica, kNombreBase, kPrint, kRaiserror, kLeeActualizacion };
struct Analisis {
  Clase clase = Clase::kOtra;
  // kModifica `INSERT INTO ACTUALIZACION VALUES (...)`: the row's values,
  // string literals unquoted, anything else as written (GETDATE() too).
  std::optional<std::vector<std::string>> filaActualizacion;
  std::string base;     // kUse: the database named, unquoted
  std::string mensaje;  // kPrint, kRaiserror: the text, unquoted
  uint8_t severidad = 0;
  uint8_t estado = 1;
};
// kUse: `USE name`, `USE [na]]me]` or `USE "name"`; a USE whose name cannot be
// read counts as kUse with an empty name. kModifica: INSERT, UPDATE, DELETE,
// MERGE. kNombreBase: `SELECT DB_NAME()`. kPrint: `PRINT` and a string
// literal ('..' or N'..', "''" standing for "'"), or any other expression,
// whose text then is the message. kRaiserror: `RAISERROR(literal, severity,
// state)` with a severity of 0 to 25 and a state of 0 to 255, options after
// the ")" allowed; another form counts as kOtra. kLeeActualizacion:
// `SELECT * FROM ACTUALIZACION` (letter case and blanks aside).
Analisis Analiza(std::string_view sentencia);

}  // namespace tds_standin::tds
