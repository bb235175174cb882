#include "testbed/tds_standin/standin.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <list>
#include <map>
#include <thread>

#include "testbed/tds_standin/tds.h"

namespace tds_standin {
namespace {

// SQL Server takes a message of up to 65,536 packets of the negotiated size
// (256 MB at 4 KB); past that the client is dropped.
constexpr size_t kMaxPaquetes = 65536;
constexpr size_t kMaxConexiones = 256;
// Used for sending until a login settles another size, and for a login that asks for size 0.
constexpr size_t kPaqueteInicial = 4096;
constexpr uint32_t kTds72 = 0x72000000;

// Callers build this text as the argument of falla, so errno is read before the closes in Detiene
// can change it.
std::string TextoErrno(const char* que) { return std::string(que) + ": " + std::strerror(errno); }

// An empty `parte` matches nothing here, although find("") would report a match at 0. An empty
// scripted text therefore cannot hit every batch.
bool Contiene(const std::string& texto, const std::string& parte) {
  return !parte.empty() && texto.find(parte) != std::string::npos;
}

}  // namespace

struct Servidor::Impl {
  // `fd` goes back to -1 once the socket is closed, and `terminada` is set as the thread's last
  // act, so whoever sees it true can join without a real wait.
  struct Conexion {
    int fd = -1;
    std::thread hilo;
    std::atomic<bool> terminada{false};
  };

  explicit Impl(Opciones o) : op(std::move(o)) {
    // `restantes` runs parallel to op.fallos: the same index in both names the same failure.
    for (const auto& f : op.fallos) restantes.push_back(f.veces);
  }

  Opciones op;
  int escucha = -1;
  // A pipe used as a stop signal. Detiene writes one byte that nobody reads, so the read end stays
  // readable and wakes the acceptor and all sessions that hold an answer.
  int parada[2] = {-1, -1};
  uint16_t puerto = 0;
  std::thread aceptador;
  std::atomic<bool> parando{false};
  bool iniciado = false;

  std::mutex mConexiones;
  // Each thread keeps a raw pointer to its Conexion, so the objects sit behind unique_ptr and
  // their addresses survive changes to the list.
  std::list<std::unique_ptr<Conexion>> conexiones;
  int siguienteConexion = 0;

  mutable std::mutex mRegistro;
  std::vector<Lote> lotes;
  std::vector<Login> logins;
  int transcripcion = -1;

  std::mutex mFallos;
  std::vector<int> restantes;

  // The rows that INSERT INTO ACTUALIZACION added, by database, for SELECT *
  // FROM ACTUALIZACION: the table of every database starts empty.
  std::mutex mActualizacion;
  std::map<std::string, std::vector<std::vector<std::string>>> actualizacion;

  void AgregaActualizacion(const std::string& base, std::vector<std::string> fila) {
    for (std::string& valor : fila) {
      std::string mayusculas;
      for (const char c : valor)
        mayusculas.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
      if (mayusculas == "GETDATE()") valor = AhoraTexto();
    }
    std::lock_guard l(mActualizacion);
    actualizacion[base].push_back(std::move(fila));
  }

  // The table's answer: at least the update's three columns, NULL where a
  // row has fewer values.
  uint64_t LeeActualizacion(const std::string& base, tds::Tokens& t) {
    std::lock_guard l(mActualizacion);
    const auto& filas = actualizacion[base];
    size_t columnas = 3;
    for (const auto& f : filas) columnas = std::max(columnas, f.size());
    std::vector<std::string> nombres = {"Fecha", "Version", "Descripcion"};
    while (nombres.size() < columnas) nombres.push_back("Columna" + std::to_string(nombres.size() + 1));
    t.ColumnasTexto(nombres);
    for (const auto& f : filas) {
      std::vector<std::optional<std::string>> valores(f.begin(), f.end());
      valores.resize(columnas);
      t.FilaTextos(valores);
    }
    return filas.size();
  }

  static std::string AhoraTexto() {
    const std::time_t ahora = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&ahora, &tm);
    char texto[32];
    std::strftime(texto, sizeof texto, "%Y-%m-%d %H:%M:%S", &tm);
    return texto;
  }

  class Sesion;
  void Acepta();
  void Atiende(Conexion* c, int numero);

  std::optional<std::string> BuscaBase(const std::string& nombre) const {
    if (tds::IgualesSinCaso(nombre, "master")) return std::string("master");
    for (const auto& b : op.basesDatos) {
      if (tds::IgualesSinCaso(nombre, b)) return b;
    }
    return std::nullopt;
  }

  // The first scripted failure that matches and still has turns left.
  std::optional<FalloGuionado> FalloPara(const std::string& texto) {
    // Turns are shared by all connections, so finding a failure and spending its turn must happen
    // under one lock; otherwise two sessions could take the same last turn.
    std::lock_guard l(mFallos);
    for (size_t i = 0; i < op.fallos.size(); ++i) {
      // 0 means used up, a positive count drops by one per match, and a negative one stays as it
      // is and never runs out. With `veces` 2, the third matching batch passes on to later
      // entries.
      if (restantes[i] == 0 || !Contiene(texto, op.fallos[i].texto)) continue;
      if (restantes[i] > 0) --restantes[i];
      return op.fallos[i];
    }
    return std::nullopt;
  }

  // The count of a data change: the first scripted one it holds, or 1.
  uint64_t CuentaPara(std::string_view sentencia) const {
    for (const auto& c : op.cuentas) {
      if (!c.texto.empty() && sentencia.find(c.texto) != std::string_view::npos) return c.filas;
    }
    return 1;
  }

  // Call with mRegistro held: that keeps lines of different connections from mixing and stops
  // Detiene from closing the descriptor in the middle of a write. A partial write goes on from
  // where it stopped; an error drops the rest of the line and the session carries on.
  void Escribe(const std::string& linea) {
    if (transcripcion < 0) return;
    const char* p = linea.data();
    size_t resta = linea.size();
    while (resta > 0) {
      const ssize_t n = ::write(transcripcion, p, resta);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      p += n;
      resta -= static_cast<size_t>(n);
    }
  }

  void RegistraLogin(int conexion, Login login) {
    std::lock_guard l(mRegistro);
    Escribe("{\"conexion\":" + std::to_string(conexion) + ",\"evento\":\"login\",\"usuario\":" +
            tds::JsonTexto(login.usuario) + ",\"baseDatos\":" + tds::JsonTexto(login.baseDatos) +
            ",\"aceptado\":" + (login.aceptado ? "true" : "false") + "}\n");
    // The line is built before the move, since the move leaves the strings of `login` unspecified.
    if (op.guardaEnMemoria) logins.push_back(std::move(login));
  }

  // A batch whose answer is held, when the hold begins; an ATTENTION that
  // cancelled one. Tests wait on them to act in the middle of a batch.
  std::atomic<int> retenidos{0};
  std::atomic<int> atenciones{0};
  void RegistraRetencion(int conexion, const Lote& lote) {
    std::lock_guard l(mRegistro);
    Escribe("{\"conexion\":" + std::to_string(conexion) + ",\"evento\":\"retenido\",\"baseDatos\":" +
            tds::JsonTexto(lote.baseDatos) + ",\"texto\":" + tds::JsonTexto(lote.texto) + "}\n");
    // Counted after the line is written, so a test that sees the new count also finds the line in
    // the transcript.
    ++retenidos;
  }
  void RegistraAtencion(int conexion) {
    std::lock_guard l(mRegistro);
    Escribe("{\"conexion\":" + std::to_string(conexion) + ",\"evento\":\"atencion\"}\n");
    ++atenciones;
  }

  void RegistraLote(int conexion, Lote lote) {
    std::lock_guard l(mRegistro);
    // Without a transcript a large batch's line is not built at all.
    if (transcripcion >= 0)
      Escribe("{\"conexion\":" + std::to_string(conexion) + ",\"evento\":\"lote\",\"baseDatos\":" +
              tds::JsonTexto(lote.baseDatos) + ",\"texto\":" + tds::JsonTexto(lote.texto) +
              ",\"error\":" + (lote.error ? std::to_string(*lote.error) : "null") + "}\n");
    if (op.guardaEnMemoria) lotes.push_back(std::move(lote));
  }
};

// One client connection: reads whole messages and answers them in one write.
class Servidor::Impl::Sesion {
 public:
  Sesion(Servidor::Impl& s, int fd, int numero) : s_(s), fd_(fd), numero_(numero) {
    // The remainder keeps the value within 50 to 30049, which fits 16 bits: connection 1 gets 51
    // and connection 30000 gets 50.
    spid_ = static_cast<uint16_t>(50 + (numero % 30000));
  }

  void Atiende() {
    uint8_t tipo = 0;
    std::string cuerpo;
    while (LeeMensaje(&tipo, &cuerpo)) {
      if (!Responde(tipo, cuerpo)) return;
    }
  }

 private:
  // False ends the session and with it the connection. Before a login succeeds, just the prelogin
  // and login messages are answered.
  bool Responde(uint8_t tipo, const std::string& cuerpo) {
    if (!logueado_) {
      if (tipo == tds::kPrelogin) return Envia(tds::CuerpoPrelogin());
      if (tipo == tds::kLogin7) return Autentica(cuerpo);
      return false;
    }
    switch (tipo) {
      case tds::kLote:
        return Ejecuta(cuerpo);
      // An ATTENTION read here came outside a hold, so there is nothing to cancel, but the client
      // still waits for the DONE that acknowledges it.
      case tds::kAtencion:
      case tds::kTransaccion: {
        tds::Tokens t;
        t.Done(tipo == tds::kAtencion ? tds::kDoneAtencion : 0);
        return Envia(t.Datos());
      }
      // Refused with an error while the connection stays open; the call is not entered among the
      // batches.
      case tds::kRpc: {
        tds::Tokens t;
        t.Error(50000, 1, 16, "tds-standin does not run remote procedure calls.");
        t.Done(tds::kDoneError);
        return Envia(t.Datos());
      }
      default:
        return false;
    }
  }

  bool Autentica(const std::string& cuerpo) {
    const auto datos = tds::LeeLogin7(cuerpo);
    if (!datos) return false;
    version_ = datos->versionTds;
    const std::string pedida = datos->baseDatos.empty() ? "master" : datos->baseDatos;
    const auto base = s_.BuscaBase(pedida);
    const bool credenciales =
        tds::IgualesSinCaso(datos->usuario, s_.op.usuario) && datos->clave == s_.op.clave;
    tds::Tokens t;
    std::string fallido = "Login failed for user '" + datos->usuario + "'.";
    if (s_.op.rechazoLogin > 0) {
      fallido.resize(s_.op.rechazoLogin, '.');
      t.Error(18456, 1, 14, fallido);
      t.Done(tds::kDoneError);
    } else if (!credenciales) {
      t.Error(18456, 1, 14, fallido);
      t.Done(tds::kDoneError);
    } else if (!base) {
      t.Error(4060, 1, 11,
              "Cannot open database \"" + pedida + "\" requested by the login. The login failed.");
      t.Error(18456, 1, 14, fallido);
      t.Done(tds::kDoneError);
    } else {
      const size_t tam = datos->tamPaquete == 0 ? kPaqueteInicial : datos->tamPaquete;
      const size_t negociado = std::clamp<size_t>(tam, 512, 32767);
      t.CambioTexto(1, *base, "master");
      t.Info(5701, 2, 0, "Changed database context to '" + *base + "'.");
      t.CambioIntercalacion();
      t.CambioTexto(2, "us_english", "");
      t.Info(5703, 1, 0, "Changed language setting to us_english.");
      t.LoginAck(version_);
      t.CambioTexto(4, std::to_string(negociado), std::to_string(kPaqueteInicial));
      t.Done(0);
      base_ = *base;
      tamPaquete_ = negociado;
    }
    const bool aceptado = credenciales && base && s_.op.rechazoLogin == 0;
    s_.RegistraLogin(numero_, {datos->usuario, pedida, aceptado});
    if (s_.op.retenerLogin.count() > 0) {
      bool cancelado = false;
      if (!Retiene(s_.op.retenerLogin, &cancelado)) return false;
    }
    const size_t tamRespuesta = tamPaquete_;
    tamPaquete_ = kPaqueteInicial;  // the login answer still travels in the initial size
    const bool enviado = Envia(t.Datos());
    tamPaquete_ = tamRespuesta;
    logueado_ = aceptado;
    return enviado && aceptado;
  }

  bool Ejecuta(const std::string& cuerpo) {
    auto sql = tds::LeeLote(cuerpo, version_ >= kTds72);
    if (!sql) return false;
    Lote lote{base_, std::move(*sql), std::nullopt};
    const std::string& texto = lote.texto;

    for (const auto& corte : s_.op.cortes) {
      if (Contiene(texto, corte)) {
        s_.RegistraLote(numero_, std::move(lote));
        return false;
      }
    }
    if (s_.op.retener.count() > 0 && (s_.op.retenerTexto.empty() || Contiene(texto, s_.op.retenerTexto))) {
      s_.RegistraRetencion(numero_, lote);
      bool cancelado = false;
      if (!Retiene(s_.op.retener, &cancelado)) return false;
      if (cancelado) {
        s_.RegistraAtencion(numero_);
        s_.RegistraLote(numero_, std::move(lote));
        tds::Tokens t;
        t.Done(tds::kDoneAtencion);
        return Envia(t.Datos());
      }
    }

    const auto fallo = s_.FalloPara(texto);
    const auto piezas = tds::Sentencias(texto);
    size_t piezaFallida = piezas.size();
    if (fallo) {
      const size_t pos = texto.find(fallo->texto);
      piezaFallida = 0;
      while (piezaFallida + 1 < piezas.size() && piezas[piezaFallida].fin <= pos) ++piezaFallida;
    }

    tds::Tokens t;
    auto error = [&](int32_t numero, uint8_t estado, uint8_t clase, const std::string& mensaje) {
      t.Error(numero, estado, clase, mensaje);
      if (!lote.error) lote.error = numero;
    };
    auto fallaGuionado = [&] {
      if (fallo->filasAntes > 0) {
        t.ColumnaTexto("");
        for (uint32_t f = 1; f <= fallo->filasAntes; ++f) t.FilaTexto(std::to_string(f));
      }
      error(fallo->numero, 1, fallo->clase, MensajeDe(*fallo));
      if (fallo->numero == 2627) t.Info(3621, 0, 0, "The statement has been terminated.");
      for (const auto& m : fallo->siguientes) {
        if (m.clase > 10) {
          error(m.numero, 1, m.clase, m.texto);
        } else {
          t.Info(m.numero, 1, m.clase, m.texto);
        }
      }
      if (fallo->filasAntes > 0) {
        t.Done(tds::kDoneError | tds::kDoneCuenta, fallo->filasAntes, 0xC1);
      } else {
        t.Done(tds::kDoneError);
      }
    };
    if (piezas.empty()) {
      if (fallo) {
        fallaGuionado();
      } else {
        t.Done(0);
      }
    }
    for (size_t i = 0; i < piezas.size(); ++i) {
      const uint16_t mas = i + 1 < piezas.size() ? tds::kDoneMas : 0;
      if (i == piezaFallida) {
        fallaGuionado();
        break;
      }
      const std::string_view sentencia =
          std::string_view(texto).substr(piezas[i].inicio, piezas[i].fin - piezas[i].inicio);
      const auto a = tds::Analiza(sentencia);
      if (a.clase == tds::Clase::kUse) {
        const auto nueva = s_.BuscaBase(a.base);
        if (!nueva) {
          error(911, 1, 16,
                "Database '" + a.base + "' does not exist. Make sure that the name is entered correctly.");
          t.Done(tds::kDoneError);
          break;
        }
        t.CambioTexto(1, *nueva, base_);
        t.Info(5701, 2, 0, "Changed database context to '" + *nueva + "'.");
        t.Done(mas);
        base_ = *nueva;
      } else if (a.clase == tds::Clase::kModifica) {
        if (a.filaActualizacion) s_.AgregaActualizacion(base_, std::move(*a.filaActualizacion));
        t.Done(mas | tds::kDoneCuenta, s_.CuentaPara(sentencia));
      } else if (a.clase == tds::Clase::kLeeActualizacion) {
        const uint64_t filas = s_.LeeActualizacion(base_, t);
        t.Done(mas | tds::kDoneCuenta, filas, 0xC1);
      } else if (a.clase == tds::Clase::kPrint) {
        t.Info(0, 1, 0, a.mensaje);
        t.Done(mas);
      } else if (a.clase == tds::Clase::kRaiserror && a.severidad > 10) {
        error(50000, a.estado, a.severidad, a.mensaje);
        t.Done(mas | tds::kDoneError);
      } else if (a.clase == tds::Clase::kRaiserror) {
        t.Info(50000, a.estado, a.severidad, a.mensaje);
        t.Done(mas);
      } else if (a.clase == tds::Clase::kNombreBase) {
        t.ResultadoTexto("", base_, mas);
      } else {
        t.Done(mas);
      }
    }
    s_.RegistraLote(numero_, std::move(lote));
    return Envia(t.Datos());
  }

  static std::string MensajeDe(const FalloGuionado& f) {
    return f.mensaje.empty() ? "Scripted failure " + std::to_string(f.numero) + "." : f.mensaje;
  }

  // Waits `cuanto` before an answer. An ATTENTION meanwhile sets *cancelado and
  // ends the wait; false when the client left or the server stops.
  bool Retiene(std::chrono::milliseconds cuanto, bool* cancelado) {
    // The deadline is fixed once, so bytes that arrive during the hold do not prolong it. The
    // steady clock ignores changes of the system time.
    const auto hasta = std::chrono::steady_clock::now() + cuanto;
    while (true) {
      // Looks just at the packet in front. Other packets stay in buf_ for LeeMensaje to read after
      // the answer.
      if (PaqueteCompleto() && static_cast<uint8_t>(buf_[ini_]) == tds::kAtencion) {
        const size_t largo = LargoPaquete();
        ini_ += largo;
        *cancelado = true;
        return true;
      }
      const auto falta =
          std::chrono::duration_cast<std::chrono::milliseconds>(hasta - std::chrono::steady_clock::now());
      if (falta.count() <= 0) return true;
      pollfd p[2] = {{fd_, POLLIN, 0}, {s_.parada[0], POLLIN, 0}};
      // The cap makes the value fit the int that poll takes; a longer hold goes round the loop
      // again.
      const int n = ::poll(p, 2, static_cast<int>(std::min<int64_t>(falta.count(), 1 << 30)));
      if (n < 0 && errno != EINTR) return false;
      // The byte from Detiene ends the hold at once, so stopping does not wait for the scripted
      // time.
      if (p[1].revents) return false;
      if (p[0].revents && !Recibe()) return false;
    }
  }

  // Big-endian length of the whole packet, header included: bytes 0x10 0x00 mean 4096. Check first
  // that a full header is buffered, as the callers do.
  size_t LargoPaquete() const {
    return (static_cast<uint8_t>(buf_[ini_ + 2]) << 8) | static_cast<uint8_t>(buf_[ini_ + 3]);
  }

  // Also false for a length shorter than the header, which is left for LeeMensaje to reject.
  bool PaqueteCompleto() const {
    return buf_.size() - ini_ >= tds::kCabecera && LargoPaquete() >= tds::kCabecera &&
           buf_.size() - ini_ >= LargoPaquete();
  }

  // Appends what the socket has to the buffer; false on end or error.
  bool Recibe() {
    if (ini_ > 0 && ini_ == buf_.size()) {
      buf_.clear();
      ini_ = 0;
    } else if (ini_ > (1u << 16)) {
      buf_.erase(0, ini_);
      ini_ = 0;
    }
    if (buf_.size() - ini_ > MaxMensaje()) return false;  // a client that sends while we hold
    char trozo[65536];
    while (true) {
      const ssize_t n = ::recv(fd_, trozo, sizeof trozo, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      buf_.append(trozo, static_cast<size_t>(n));
      return true;
    }
  }

  // In bytes, headers included.
  size_t MaxMensaje() const { return kMaxPaquetes * tamPaquete_; }

  bool LeeMensaje(uint8_t* tipo, std::string* cuerpo) {
    // A large batch's buffer is not kept for the small ones after it.
    if (cuerpo->capacity() > (size_t{1} << 20)) std::string().swap(*cuerpo);
    cuerpo->clear();
    bool primero = true;
    size_t recibido = 0;  // bytes of its packets, headers included
    while (true) {
      while (buf_.size() - ini_ < tds::kCabecera ||
             (LargoPaquete() >= tds::kCabecera && buf_.size() - ini_ < LargoPaquete())) {
        if (!Recibe()) return false;
      }
      const size_t largo = LargoPaquete();
      if (largo < tds::kCabecera) return false;
      const auto t = static_cast<uint8_t>(buf_[ini_]);
      const auto estado = static_cast<uint8_t>(buf_[ini_ + 1]);
      if (primero) {
        *tipo = t;
        primero = false;
      } else if (t != *tipo) {
        return false;
      }
      recibido += largo;
      if (recibido > MaxMensaje()) return false;
      cuerpo->append(buf_, ini_ + tds::kCabecera, largo - tds::kCabecera);
      ini_ += largo;
      if (estado & 0x01) return true;
    }
  }

  bool Envia(const std::string& tokens) {
    const std::string datos = tds::Empaqueta(tds::kRespuesta, tokens, tamPaquete_, spid_);
    size_t hecho = 0;
    while (hecho < datos.size()) {
      // MSG_NOSIGNAL turns a send to a departed client into an error; a SIGPIPE would by default
      // kill the whole test process.
      const ssize_t n = ::send(fd_, datos.data() + hecho, datos.size() - hecho, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      hecho += static_cast<size_t>(n);
    }
    return true;
  }

  Servidor::Impl& s_;
  int fd_;
  int numero_;
  uint16_t spid_;
  bool logueado_ = false;
  uint32_t version_ = 0;
  size_t tamPaquete_ = kPaqueteInicial;
  std::string base_ = "master";
  std::string buf_;
  // Start of the unread bytes in buf_; what lies before it has been handled.
  size_t ini_ = 0;
};

// The socket is closed and its number cleared under the lock, so Detiene cannot shut down a number
// the system has already given to another file. `terminada` comes after the unlock because Acepta
// joins finished threads with that same mutex held.
void Servidor::Impl::Atiende(Conexion* c, int numero) {
  Sesion(*this, c->fd, numero).Atiende();
  {
    std::lock_guard l(mConexiones);
    ::close(c->fd);
    c->fd = -1;
  }
  c->terminada = true;
}

void Servidor::Impl::Acepta() {
  while (!parando) {
    pollfd p[2] = {{escucha, POLLIN, 0}, {parada[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents) return;
    if (!(p[0].revents & POLLIN)) continue;
    const int fd = ::accept4(escucha, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Sends small answers at once instead of letting the system gather them.
    const int uno = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &uno, sizeof uno);

    std::lock_guard l(mConexiones);
    // Finished threads are collected when a new client arrives, and before the limit is checked so
    // that they do not count towards it.
    for (auto it = conexiones.begin(); it != conexiones.end();) {
      if ((*it)->terminada) {
        (*it)->hilo.join();
        it = conexiones.erase(it);
      } else {
        ++it;
      }
    }
    if (conexiones.size() >= kMaxConexiones) {
      ::close(fd);
      continue;
    }
    auto c = std::make_unique<Conexion>();
    c->fd = fd;
    Conexion* cp = c.get();
    const int numero = ++siguienteConexion;
    // The new thread can start before its entry is in the list; it takes mConexiones only to
    // close, by which time the entry has been added.
    c->hilo = std::thread([this, cp, numero] { Atiende(cp, numero); });
    conexiones.push_back(std::move(c));
  }
}

Servidor::Servidor(Opciones opciones) : impl_(std::make_unique<Impl>(std::move(opciones))) {}

Servidor::~Servidor() { Detiene(); }

bool Servidor::Inicia(std::string* error) {
  // Detiene copes with a half-built server, so any step below can fail through here and leave no
  // descriptor open.
  auto falla = [&](std::string texto) {
    if (error) *error = std::move(texto);
    Detiene();
    return false;
  };
  Impl& s = *impl_;
  if (s.iniciado) return falla("already started");
  // Stays set after a failure or a stop, as `parando` does, so a stopped Servidor cannot be
  // started again.
  s.iniciado = true;
  if (::pipe2(s.parada, O_CLOEXEC) != 0) return falla(TextoErrno("pipe"));
  s.escucha = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s.escucha < 0) return falla(TextoErrno("socket"));
  // Lets a fixed port be bound again soon after an earlier run, while old connections linger in
  // TIME_WAIT.
  const int uno = 1;
  ::setsockopt(s.escucha, SOL_SOCKET, SO_REUSEADDR, &uno, sizeof uno);
  sockaddr_in dir{};
  dir.sin_family = AF_INET;
  dir.sin_port = htons(s.op.puerto);
  dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(s.escucha, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0) return falla(TextoErrno("bind"));
  if (::listen(s.escucha, 64) != 0) return falla(TextoErrno("listen"));
  // With port 0 the system picks one, and asking the socket is how Puerto() learns which.
  socklen_t largo = sizeof dir;
  if (::getsockname(s.escucha, reinterpret_cast<sockaddr*>(&dir), &largo) != 0) {
    return falla(TextoErrno("getsockname"));
  }
  s.puerto = ntohs(dir.sin_port);
  if (!s.op.transcripcion.empty()) {
    s.transcripcion =
        ::open(s.op.transcripcion.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (s.transcripcion < 0) return falla(TextoErrno(s.op.transcripcion.c_str()));
  }
  // Comes last because Acepta and the sessions read the descriptors without a lock; they must be
  // set before the thread exists.
  s.aceptador = std::thread([&s] { s.Acepta(); });
  return true;
}

void Servidor::Detiene() {
  Impl& s = *impl_;
  s.parando = true;
  // Without a pipe the server never got as far as running threads, or has already been stopped.
  if (s.parada[1] >= 0) {
    const char c = 1;
    while (::write(s.parada[1], &c, 1) < 0 && errno == EINTR) {
    }
  }
  // Joined first: with the acceptor gone no connection can be added after the list is taken below.
  if (s.aceptador.joinable()) s.aceptador.join();
  std::list<std::unique_ptr<Impl::Conexion>> conexiones;
  {
    std::lock_guard l(s.mConexiones);
    for (auto& c : s.conexiones) {
      if (c->fd >= 0) ::shutdown(c->fd, SHUT_RDWR);
    }
    // The list is taken out and joined without the lock, because each session needs mConexiones to
    // close its socket and joining with it held would deadlock.
    conexiones.swap(s.conexiones);
  }
  for (auto& c : conexiones) c->hilo.join();
  // Closed after the joins, since the threads poll these descriptors. The -1 makes a second call
  // skip them.
  for (int* fd : {&s.escucha, &s.parada[0], &s.parada[1]}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  std::lock_guard l(s.mRegistro);
  if (s.transcripcion >= 0) ::close(s.transcripcion);
  s.transcripcion = -1;
}

// 0 until Inicia has bound the socket.
uint16_t Servidor::Puerto() const { return impl_->puerto; }

int Servidor::Retenidos() const { return impl_->retenidos; }
int Servidor::Atenciones() const { return impl_->atenciones; }

// Returns a copy made under the lock, so the caller can read it while sessions go on adding
// batches.
std::vector<Lote> Servidor::Lotes() const {
  std::lock_guard l(impl_->mRegistro);
  return impl_->lotes;
}

std::vector<Login> Servidor::Logins() const {
  std::lock_guard l(impl_->mRegistro);
  return impl_->logins;
}

}  // namespace tds_standin
