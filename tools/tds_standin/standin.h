// A small SQL Server stand-in that speaks enough TDS 7.x for FreeTDS's ODBC
// driver over loopback. For tests (in-process) and the demo (tds-standin).
// It shares no code with the client it stands in for.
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

// A batch whose text contains `texto` fails with this message.
struct FalloGuionado {
  std::string texto;        // UTF-8
  int32_t numero = 0;
  uint8_t clase = 16;
  std::string mensaje;      // UTF-8; empty: a default text naming the number
  int veces = -1;           // only the first `veces` matching batches; -1 always
};

struct Opciones {
  uint16_t puerto = 0;                      // 0: any free port
  std::string usuario = "sa";
  std::string clave;                        // UTF-8
  std::vector<std::string> basesDatos;      // names the server holds (letter case ignored)
  std::vector<FalloGuionado> fallos;
  std::vector<std::string> cortes;          // close the connection when a batch contains one
  std::string retenerTexto;                 // hold the answer of a batch containing this...
  std::chrono::milliseconds retener{0};     // ...for this long
  std::chrono::milliseconds retenerLogin{0};  // hold every login answer this long
  std::string transcripcion;                // JSON-lines file; empty: none
};

// One batch as the server saw it.
struct Lote {
  std::string baseDatos;  // database context when it arrived
  std::string texto;      // exact SQL text, UTF-8
  std::optional<int32_t> error;  // number of the error raised, if any
};

struct Login {
  std::string usuario;
  std::string baseDatos;
  bool aceptado = false;
};

class Servidor {
 public:
  explicit Servidor(Opciones opciones);
  ~Servidor();  // stops and joins
  Servidor(const Servidor&) = delete;
  Servidor& operator=(const Servidor&) = delete;

  // Binds 127.0.0.1 and starts serving on a thread of its own.
  bool Inicia(std::string* error = nullptr);
  void Detiene();
  uint16_t Puerto() const;

  std::vector<Lote> Lotes() const;
  std::vector<Login> Logins() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tds_standin
