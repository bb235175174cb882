// A small SQL Server stand-in that speaks enough TDS 7.x for FreeTDS's ODBC
// driver over loopback. For tests (in-process) and the demo (tds-standin).
// It shares no code with the client it stands in for.
//
// What it answers:
// - Login: the one user of Opciones (name ignoring case, exact password).
//   Wrong ones get 18456 "Login failed for user 'X'."; a login naming a
//   database it does not hold gets 4060 then 18456. "master" always exists.
//   With rechazoLogin, every login is refused, its 18456 that long.
// - A batch is cut into statements at ";" outside quotes, brackets and
//   comments. `USE name` (also [..] with "]]", or "..") changes the context
//   (ENVCHANGE + INFO 5701) or fails with 911 and ends the batch. INSERT,
//   UPDATE, DELETE and MERGE answer a row count of 1, or the count of the
//   first CuentaGuionada they hold; `SELECT DB_NAME()` answers one NVARCHAR
//   row; `SELECT * FROM ACTUALIZACION` answers the rows that the INSERT INTO
//   ACTUALIZACION VALUES (...) statements served in that database added
//   (GETDATE() as the UTC time it ran), NVARCHAR columns, none at first; `PRINT '...'` an INFO numbered 0 of class 0;
//   `RAISERROR('...', severity, state)` a message numbered 50000 of that
//   class, an INFO up to class 10 and an ERROR above, after which the batch
//   goes on as on SQL Server; anything else a DONE without count (the client
//   sees SQL_NO_DATA, which is success).
// - Scripted failures: the statement holding the first match of
//   FalloGuionado::texto fails and ends the batch; the statements before it
//   answer as usual. Its answer: the rows asked for (one NVARCHAR column),
//   the ERROR, INFO 3621 after a 2627, the further messages, and DONE.
// - A batch's error number (Lote::error) is that of the first ERROR sent.
// - Faults: `cortes` closes the connection instead of answering; `retener`
//   holds an answer, and an ATTENTION that arrives meanwhile cancels the batch
//   (DONE 0x20 only), as a query timeout expects.
// - Transcript (Opciones::transcripcion), one JSON object per line, written
//   before the answer is sent, never holding a password:
//     {"conexion":1,"evento":"login","usuario":"sa","baseDatos":"master","aceptado":true}
//     {"conexion":1,"evento":"lote","baseDatos":"master","texto":"USE [x]","error":911}
//   "baseDatos" of a batch is the context it arrived in; "error" is null when
//   none was raised. A batch whose answer is held also gets, when the hold
//   begins, {"conexion":1,"evento":"retenido","baseDatos":"x","texto":"..."},
//   and one that an ATTENTION cancelled {"conexion":1,"evento":"atencion"}
//   before its "lote". The file is truncated when the server starts.
// - Limits: a bad packet closes that connection; a message over 64 MiB too;
//   at most 256 connections at once (more are closed on arrival).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tds_standin {

// One more message of an answer: an ERROR when its class is above 10, an
// INFO otherwise.
struct MensajeGuionado {
  int32_t numero = 0;
  uint8_t clase = 16;
  std::string texto;  // UTF-8
};

// A batch whose text contains `texto` fails with this message.
struct FalloGuionado {
  std::string texto;  // UTF-8
  int32_t numero = 0;
  uint8_t clase = 16;
  std::string mensaje;  // UTF-8; empty: a default text naming the number
  int veces = -1;       // only the first `veces` matching batches; -1 always
  // Rows of a result set sent before the error, and messages sent after it.
  uint32_t filasAntes = 0;
  std::vector<MensajeGuionado> siguientes = {};
};

// A data change whose statement contains `texto` counts `filas` rows.
struct CuentaGuionada {
  std::string texto;  // UTF-8
  uint64_t filas = 0;
};

struct Opciones {
  uint16_t puerto = 0;  // 0: any free port
  std::string usuario = "sa";
  std::string clave;                    // UTF-8
  std::vector<std::string> basesDatos;  // names the server holds (letter case ignored)
  std::vector<FalloGuionado> fallos;
  std::vector<CuentaGuionada> cuentas;        // other counts than 1
  std::vector<std::string> cortes;            // close the connection when a batch contains one
  std::string retenerTexto;                   // hold the answer of a batch containing this (empty: all)...
  std::chrono::milliseconds retener{0};       // ...for this long
  std::chrono::milliseconds retenerLogin{0};  // hold every login answer this long
  size_t rechazoLogin = 0;                    // refuse every login with an 18456 this many characters long
  std::string transcripcion;                  // JSON-lines file; empty: none
  bool guardaEnMemoria = true;                // keep what Lotes()/Logins() return; a long run turns it off
};

// One batch as the server saw it.
struct Lote {
  std::string baseDatos;         // database context when it arrived
  std::string texto;             // exact SQL text, UTF-8
  std::optional<int32_t> error;  // number of the error raised, if any
};

struct Login {
  std::string usuario;
  std::string baseDatos;  // as asked for; "master" when the login named none
  bool aceptado = false;
};

class Servidor {
 public:
  explicit Servidor(Opciones opciones);
  ~Servidor();  // stops and joins
  Servidor(const Servidor&) = delete;
  Servidor& operator=(const Servidor&) = delete;

  // Binds 127.0.0.1 and starts serving on a thread of its own. Once only.
  bool Inicia(std::string* error = nullptr);
  // Closes every connection (held answers included) and joins; idempotent.
  void Detiene();
  uint16_t Puerto() const;

  std::vector<Lote> Lotes() const;
  // Batches whose answer has begun to be held, and those an ATTENTION
  // cancelled, so far.
  int Retenidos() const;
  int Atenciones() const;
  std::vector<Login> Logins() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tds_standin
