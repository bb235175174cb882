#include "settings/servidor_odbc.h"

#ifdef _WIN32
#include <windows.h>  // sql.h needs it first there
#endif
#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/claves.h"
#include "platform/componentes.h"
#include "platform/controlador_odbc.h"
#include "platform/errores.h"
#include "platform/marcas_banco.h"
#include "settings/fabricas.h"
#include "settings/lotes.h"

namespace zefi {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "QString text is handed to ODBC as SQLWCHAR");

using claves::Borra;

namespace odbc {

namespace {

const QString kServidor = QStringLiteral("{servidor}");
const QString kUsuario = QStringLiteral("{usuario}");
const QString kClave = QStringLiteral("{clave}");

Fallo ArgumentoNoValido(const QString& detalle) {
  return errores::Crea(errores::kArgumentoNoValido, detalle);
}

Resultado<QString> EntreLlaves(const QString& valor, Llaves regla, const QString& campo) {
  auto rechaza = [&](const QString& por) {
    return ArgumentoNoValido(QStringLiteral("el campo ") + campo +
                             QStringLiteral(" no se puede pasar al controlador ODBC (") + por + u')');
  };
  if (valor.contains(QChar(u'\0'))) return rechaza(QStringLiteral("contiene un car\u00e1cter nulo"));
  switch (regla) {
    case Llaves::kFreeTds:
      if (valor.contains(QStringLiteral("};"))) return rechaza(QStringLiteral("contiene \"};\""));
      break;
    case Llaves::kMicrosoft:
      break;
    case Llaves::kDesconocida:
      if (valor.contains(u'}'))
        return rechaza(QStringLiteral("contiene \"}\" y no se conoce el controlador"));
      break;
  }
  // Built in one buffer of its final size, so that no copy of the password
  // is left behind unwiped.
  QString llaves;
  llaves.reserve(2 * valor.size() + 2);
  llaves += u'{';
  for (const QChar ch : valor) {
    llaves += ch;
    if (regla == Llaves::kMicrosoft && ch == u'}') llaves += u'}';
  }
  llaves += u'}';
  return llaves;
}

}  // namespace

Llaves ReglaDe(const QString& plantilla) {
  const QString driver = controlador_odbc::Nombre(plantilla);
  if (driver.isEmpty()) return Llaves::kDesconocida;
  if (driver.contains(QStringLiteral("freetds"), Qt::CaseInsensitive) ||
      driver.contains(QStringLiteral("tdsodbc"), Qt::CaseInsensitive))
    return Llaves::kFreeTds;
  return Llaves::kMicrosoft;
}

Resultado<QString> CadenaConexion(const QString& plantilla, const QString& servidor, const QString& usuario,
                                  const QString& clave) {
  const Llaves regla = ReglaDe(plantilla);
  const struct {
    const QString& marca;
    const QString& valor;
    QString campo;
  } campos[] = {{kServidor, servidor, QStringLiteral("servidor")},
                {kUsuario, usuario, QStringLiteral("usuario")},
                {kClave, clave, QStringLiteral("clave")}};
  const Fallo plantillaMal = ArgumentoNoValido(QStringLiteral(
      "la plantilla de conexi\u00f3n ODBC debe dar {servidor}, {usuario} y {clave} como valores "
      "completos (NOMBRE={campo};)"));
  // Reserved whole, so that the string never moves and the one buffer that
  // the caller wipes is the only one that held the password.
  qsizetype largo = plantilla.size() + 1;
  for (const auto& c : campos) largo += plantilla.count(c.marca) * (2 * c.valor.size() + 2);
  QString cadena;
  cadena.reserve(largo);
  auto falla = [&cadena](const Fallo& f) {
    Borra(cadena);
    return f;
  };
  qsizetype i = 0;
  while (i < plantilla.size()) {
    bool sustituido = false;
    for (const auto& c : campos) {
      if (!QStringView(plantilla).sliced(i).startsWith(c.marca)) continue;
      if (i == 0 || plantilla[i - 1] != u'=') return falla(plantillaMal);
      const qsizetype fin = i + c.marca.size();
      if (fin < plantilla.size() && plantilla[fin] != u';') return falla(plantillaMal);
      Resultado<QString> valor = EntreLlaves(c.valor, regla, c.campo);
      if (!valor) return falla(valor.fallo());
      cadena += valor.valor();
      Borra(valor.valor());
      if (fin == plantilla.size()) cadena += u';';
      i = fin;
      sustituido = true;
      break;
    }
    if (!sustituido) cadena += plantilla[i++];
  }
  return cadena;
}

QString SinPrefijos(const QString& texto) {
  qsizetype i = 0;
  while (i < texto.size() && texto[i] == u'[') {
    const qsizetype cierre = texto.indexOf(u']', i);
    if (cierre < 0) break;
    i = cierre + 1;
    while (i < texto.size() && texto[i] == u' ') ++i;
  }
  return texto.mid(i);
}

std::optional<Fallo> FalloDe(const std::vector<Diagnostico>& registros, bool huboError) {
  const Diagnostico* primero = nullptr;
  QStringList textos;
  for (const Diagnostico& d : registros) {
    if (d.estado.startsWith(QStringLiteral("01"))) continue;
    if (primero == nullptr) primero = &d;
    textos << SinPrefijos(d.texto).trimmed();
  }
  if (primero == nullptr) {
    if (!huboError) return std::nullopt;
    // The driver failed and said why only as information (FreeTDS reports a
    // dropped connection as 01000 "Unexpected EOF"): its last word is the cause.
    if (registros.empty())
      return errores::Crea(errores::kErrorOdbc, QStringLiteral("el controlador no dio diagn\u00f3stico"));
    const Diagnostico& ultimo = registros.back();
    return errores::Crea(errores::kErrorOdbc, ultimo.estado + u' ' + SinPrefijos(ultimo.texto).trimmed());
  }
  const QString descripcion = textos.join(u' ');
  if (primero->nativo == 0) return errores::Crea(errores::kErrorOdbc, primero->estado + u' ' + descripcion);
  return Fallo{primero->nativo, descripcion};
}

}  // namespace odbc

namespace {

using odbc::Diagnostico;

const SQLWCHAR* Ancho(const QString& s) { return reinterpret_cast<const SQLWCHAR*>(s.utf16()); }

// How long past its own timeout a login is waited for, and the wait of one
// without a timeout.
constexpr int kMargenLogin = 5;
constexpr int kSinTiempoLogin = 30;

// Owns one ODBC handle; freeing never fails loudly.
class Manejador {
 public:
  Manejador() = default;
  ~Manejador() { Libera(); }
  Manejador(const Manejador&) = delete;
  Manejador& operator=(const Manejador&) = delete;

  bool Reserva(SQLSMALLINT tipo, SQLHANDLE padre) noexcept {
    Libera();
    tipo_ = tipo;
    return SQL_SUCCEEDED(SQLAllocHandle(tipo, padre, &h_));
  }
  void Libera() noexcept {
    if (h_ != SQL_NULL_HANDLE) SQLFreeHandle(tipo_, h_);
    h_ = SQL_NULL_HANDLE;
  }
  SQLHANDLE get() const { return h_; }
  SQLSMALLINT tipo() const { return tipo_; }

 private:
  SQLSMALLINT tipo_ = 0;
  SQLHANDLE h_ = SQL_NULL_HANDLE;
};

void LeeDiagnosticos(const Manejador& m, std::vector<Diagnostico>& a) {
  for (SQLSMALLINT n = 1;; ++n) {
    SQLWCHAR estado[6] = {};
    SQLINTEGER nativo = 0;
    std::u16string texto(512, u'\0');
    SQLSMALLINT largo = 0;
    SQLRETURN rc =
        SQLGetDiagRecW(m.tipo(), m.get(), n, estado, &nativo, reinterpret_cast<SQLWCHAR*>(texto.data()),
                       static_cast<SQLSMALLINT>(texto.size()), &largo);
    if (rc == SQL_SUCCESS_WITH_INFO && largo >= static_cast<SQLSMALLINT>(texto.size())) {
      texto.assign(static_cast<size_t>(largo) + 1, u'\0');
      rc = SQLGetDiagRecW(m.tipo(), m.get(), n, estado, &nativo, reinterpret_cast<SQLWCHAR*>(texto.data()),
                          static_cast<SQLSMALLINT>(texto.size()), &largo);
    }
    if (!SQL_SUCCEEDED(rc)) return;
    texto.resize(std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(largo, 0)), texto.size() - 1));
    a.push_back({QString::fromUtf16(reinterpret_cast<const char16_t*>(estado), 5),
                 static_cast<int32_t>(nativo), QString::fromStdU16String(texto)});
  }
}

// Whether a call that returned `rc` failed without a server error among its
// records from `desde` on: the driver itself failed (a lost connection, say)
// and the statement cannot go on.
bool SinServidor(SQLRETURN rc, const std::vector<Diagnostico>& d, size_t desde) {
  if (rc != SQL_ERROR) return false;
  for (size_t i = desde; i < d.size(); ++i)
    if (d[i].nativo != 0 && !d[i].estado.startsWith(QStringLiteral("01"))) return false;
  return true;
}

Fallo NoConectado() {
  return errores::Crea(errores::kErrorOdbc, QStringLiteral("no hay conexi\u00f3n abierta con el servidor"));
}

Fallo FalloDeManejador(const Manejador& m) {
  std::vector<Diagnostico> d;
  LeeDiagnosticos(m, d);
  return odbc::FalloDe(d, true).value();
}

// The one connection, shared by the server object and what it hands out.
struct Conexion {
  Manejador entorno;
  Manejador dbc;
  // One statement for every batch: each batch drains its results, which
  // leaves the statement ready for the next.
  Manejador stmt;
  bool conectado = false;
  // The name that Item switched to last, and the catalog the driver
  // reported right after: while the catalog stays the same, so does the
  // context, and no USE is needed.
  QString buscada;
  QString catalogoTrasUso;
  // Batches run so far, and their count when the catalog was last seen to
  // be catalogoTrasUso: only a batch can move the connection, so with none
  // run since, the driver is not asked again.
  uint64_t ejecutados = 0;
  uint64_t confirmadoTras = ~uint64_t{0};
  // A stop from another thread (ServidorSql::Detiene, Cancela): no batch is
  // sent after `detenida`; `cancelada` cancelled the one in progress. The
  // statement handle is made and freed under `mutexStmt`, which Cancela
  // holds while it hands the handle to SQLCancel; the batch itself runs
  // without it.
  std::atomic<bool> detenida{false};
  std::atomic<bool> cancelada{false};
  std::mutex mutexStmt;
  // A lookup (USE) waits at most this long for the server, so that a server
  // that took the login and then stopped answering cannot hold the start
  // for ever; the script's batches wait as long as they take. 0: no bound.
  int segundosBusqueda = 0;
  // The query timeout now set on `stmt`.
  int segundosStmt = 0;

  ~Conexion() { Cierra(); }

  void LiberaStmt() noexcept {
    std::lock_guard<std::mutex> l(mutexStmt);
    stmt.Libera();
    segundosStmt = 0;
  }

  void Cancela() noexcept {
    std::lock_guard<std::mutex> l(mutexStmt);
    detenida = true;
    cancelada = true;
    // The driver sends the server an attention from here and returns; the
    // run's thread, waiting for the batch's answer, gets the cancellation.
    if (stmt.get() != SQL_NULL_HANDLE) SQLCancel(stmt.get());
  }

  static Fallo Interrumpida(const QString& que) { return errores::Crea(errores::kInterrupcion, que); }

  bool Cierra() noexcept {
    bool ok = true;
    LiberaStmt();
    if (conectado) ok = SQL_SUCCEEDED(SQLDisconnect(dbc.get()));
    conectado = false;
    buscada.clear();
    catalogoTrasUso.clear();
    confirmadoTras = ~uint64_t{0};
    return ok;
  }

  QString Catalogo() const {
    std::u16string buf(512, u'\0');
    SQLINTEGER bytes = 0;
    const SQLRETURN rc = SQLGetConnectAttrW(dbc.get(), SQL_ATTR_CURRENT_CATALOG, buf.data(),
                                            static_cast<SQLINTEGER>(buf.size() * sizeof(char16_t)), &bytes);
    if (!SQL_SUCCEEDED(rc) || bytes <= 0) return {};
    buf.resize(std::min(buf.size() - 1, static_cast<size_t>(bytes) / sizeof(char16_t)));
    return QString::fromStdU16String(buf);
  }

  // Whether the driver's current catalog is still catalogoTrasUso; a name
  // of up to 128 characters (sysname) is compared in place.
  bool CatalogoSigue() const {
    char16_t buf[256];
    SQLINTEGER bytes = 0;
    const SQLRETURN rc =
        SQLGetConnectAttrW(dbc.get(), SQL_ATTR_CURRENT_CATALOG, buf, static_cast<SQLINTEGER>(sizeof buf), &bytes);
    if (rc == SQL_SUCCESS && bytes > 0 && static_cast<size_t>(bytes) < sizeof buf)
      return QStringView(buf, bytes / static_cast<SQLINTEGER>(sizeof(char16_t))) == catalogoTrasUso;
    return Catalogo() == catalogoTrasUso;
  }

  // The statement to send on, made when there is none, with `segundos` as
  // its query timeout (0: none); counts the sending.
  Estado Prepara(int segundos) {
    if (stmt.get() == SQL_NULL_HANDLE) {
      std::lock_guard<std::mutex> l(mutexStmt);
      if (!stmt.Reserva(SQL_HANDLE_STMT, dbc.get())) {
        stmt.Libera();
        return FalloDeManejador(dbc);
      }
    }
    if (segundos != segundosStmt) {
      if (!SQL_SUCCEEDED(SQLSetStmtAttrW(stmt.get(), SQL_ATTR_QUERY_TIMEOUT,
                                         reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(segundos)), 0)))
        return FalloDeManejador(stmt);
      segundosStmt = segundos;
    }
    ++ejecutados;
    return {};
  }

  // Runs one batch and drains every result, so that an error raised by a
  // later statement is seen and no ATTENTION cuts the batch short.
  // `segundos`: the query timeout, 0 for none.
  Estado Ejecuta(QStringView sql, int segundos = 0) {
    if (detenida) return Interrumpida(QStringLiteral("el lote no se envi\u00f3"));
    if (Estado e = Prepara(segundos); !e) return e;
    std::vector<Diagnostico> d;
    SQLRETURN rc = SQLExecDirectW(stmt.get(), const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(sql.utf16())),
                                  static_cast<SQLINTEGER>(sql.size()));
    bool huboError = rc == SQL_ERROR || rc == SQL_INVALID_HANDLE;
    bool agotado = false;
    if (rc == SQL_SUCCESS_WITH_INFO || rc == SQL_ERROR) LeeDiagnosticos(stmt, d);
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || (rc == SQL_ERROR && !SinServidor(rc, d, 0))) {
      // A batch has far fewer results than this; the bound only guards
      // against a driver that never says SQL_NO_DATA.
      for (int vuelta = 0; vuelta < 1000000; ++vuelta) {
        rc = SQLMoreResults(stmt.get());
        if (rc == SQL_NO_DATA) agotado = true;
        if (rc == SQL_NO_DATA || rc == SQL_INVALID_HANDLE) break;
        const size_t antes = d.size();
        if (rc == SQL_SUCCESS_WITH_INFO || rc == SQL_ERROR) LeeDiagnosticos(stmt, d);
        if (rc == SQL_ERROR) {
          huboError = true;
          if (SinServidor(rc, d, antes)) break;
        }
      }
    }
    // Only a statement that ran cleanly past its last result is used again:
    // after an error the driver may keep state from the failed batch.
    if (!agotado || huboError) LiberaStmt();
    if (std::optional<Fallo> f = odbc::FalloDe(d, huboError)) {
      // The driver's "operation cancelled", or what the cut connection gave.
      if (cancelada) return Interrumpida(QStringLiteral("el lote se cancel\u00f3 (") + f->descripcion + u')');
      return *f;
    }
    return {};
  }

  // One query's first result, read to its last row, then the rest drained
  // as a batch is. Every value is read as text.
  // Reads come only before the run, so they wait no longer than a lookup.
  Resultado<std::vector<QStringList>> Consulta(QStringView sql) {
    if (detenida) return Interrumpida(QStringLiteral("la consulta no se envi\u00f3"));
    if (Estado e = Prepara(segundosBusqueda); !e) return e;
    std::vector<Diagnostico> d;
    std::vector<QStringList> filas;
    SQLRETURN rc = SQLExecDirectW(stmt.get(), const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(sql.utf16())),
                                  static_cast<SQLINTEGER>(sql.size()));
    bool huboError = rc == SQL_ERROR || rc == SQL_INVALID_HANDLE;
    if (rc == SQL_SUCCESS_WITH_INFO || rc == SQL_ERROR) LeeDiagnosticos(stmt, d);
    if (SQL_SUCCEEDED(rc)) {
      SQLSMALLINT columnas = 0;
      SQLNumResultCols(stmt.get(), &columnas);
      while (columnas > 0) {
        rc = SQLFetch(stmt.get());
        if (rc == SQL_NO_DATA) break;
        if (rc == SQL_SUCCESS_WITH_INFO || rc == SQL_ERROR) LeeDiagnosticos(stmt, d);
        if (!SQL_SUCCEEDED(rc)) {
          huboError = true;
          break;
        }
        QStringList fila;
        for (SQLUSMALLINT col = 1; col <= static_cast<SQLUSMALLINT>(columnas); ++col) fila << Valor(col);
        filas.push_back(std::move(fila));
      }
      for (int vuelta = 0; !huboError && vuelta < 1000000; ++vuelta) {
        rc = SQLMoreResults(stmt.get());
        if (rc == SQL_NO_DATA || rc == SQL_INVALID_HANDLE) break;
        if (rc == SQL_SUCCESS_WITH_INFO || rc == SQL_ERROR) LeeDiagnosticos(stmt, d);
        if (rc == SQL_ERROR) huboError = true;
      }
    }
    // A read is rare: its statement is not kept.
    LiberaStmt();
    if (std::optional<Fallo> f = odbc::FalloDe(d, huboError)) return *f;
    return filas;
  }

  // A column of the current row as text, in pieces as long as it is.
  QString Valor(SQLUSMALLINT columna) {
    QString valor;
    std::u16string trozo(256, u'\0');
    for (int vuelta = 0; vuelta < 1 << 20; ++vuelta) {
      SQLLEN indicador = 0;
      const SQLRETURN rc = SQLGetData(stmt.get(), columna, SQL_C_WCHAR, trozo.data(),
                                      static_cast<SQLLEN>(trozo.size() * sizeof(char16_t)), &indicador);
      if (rc == SQL_NO_DATA || !SQL_SUCCEEDED(rc)) break;
      if (indicador == SQL_NULL_DATA) return QString();
      const size_t caben = trozo.size() - 1;
      const size_t leidos = indicador == SQL_NO_TOTAL || static_cast<size_t>(indicador) / sizeof(char16_t) > caben
                                ? caben
                                : static_cast<size_t>(indicador) / sizeof(char16_t);
      valor += QStringView(trozo.data(), static_cast<qsizetype>(leidos));
      if (rc == SQL_SUCCESS) break;
    }
    if (valor.isNull()) valor = QStringLiteral("");
    return valor;
  }

  // USE with the name as a quoted identifier; 911 becomes 21776.
  Estado Usa(const QString& nombre) {
    QString identificador = nombre;
    identificador.replace(u']', QStringLiteral("]]"));
    Estado e = Ejecuta(QStringLiteral("USE [") + identificador + u']', segundosBusqueda);
    if (!e) {
      if (e.fallo().numero == 911) return BaseNoEncontrada(nombre);
      return e;
    }
    buscada = nombre;
    catalogoTrasUso = Catalogo();
    confirmadoTras = ejecutados;
    return {};
  }

  bool EnContexto(const QString& nombre) {
    if (catalogoTrasUso.isEmpty() || buscada != nombre) return false;
    if (confirmadoTras == ejecutados) return true;
    if (!CatalogoSigue()) return false;
    confirmadoTras = ejecutados;
    return true;
  }

  static Fallo BaseNoEncontrada(const QString& nombre) {
    return Fallo{kBaseDatosNoEncontrada, QStringLiteral("No se encuentra la base de datos '") + nombre +
                                             QStringLiteral("' en el servidor")};
  }
};

class BaseOdbc : public BaseDatos {
 public:
  BaseOdbc(std::shared_ptr<Conexion> cx, QString nombre, QString nombreServidor)
      : cx_(std::move(cx)), nombre_(std::move(nombre)), nombreServidor_(std::move(nombreServidor)) {}

  QString Name() const override { return nombreServidor_.isEmpty() ? nombre_ : nombreServidor_; }

  Estado ExecuteImmediate(const QString& texto, int32_t tipo) override {
    if (tipo != 0)
      return errores::Crea(errores::kArgumentoNoValido,
                           QStringLiteral("tipo de ejecuci\u00f3n ") + QString::number(tipo));
    if (!cx_->conectado) return NoConectado();
    // The driver would end the text at the NUL and run what comes before it.
    if (texto.contains(QChar(u'\0')))
      return errores::Crea(errores::kArgumentoNoValido,
                           QStringLiteral("el texto contiene un car\u00e1cter nulo (U+0000)"));
    // Another database taken since, or a USE inside an earlier text, moved
    // the connection elsewhere.
    if (!cx_->EnContexto(nombre_))
      if (Estado e = cx_->Usa(nombre_); !e) return e;
    CortePorGo corte(texto);
    while (std::optional<QStringView> lote = corte.Siguiente())
      if (Estado e = cx_->Ejecuta(*lote); !e) return e;
    return {};
  }

  Resultado<std::vector<QStringList>> ExecuteWithResults(const QString& texto) override {
    if (!cx_->conectado) return NoConectado();
    if (texto.contains(QChar(u'\0')))
      return errores::Crea(errores::kArgumentoNoValido,
                           QStringLiteral("el texto contiene un car\u00e1cter nulo (U+0000)"));
    if (!cx_->EnContexto(nombre_))
      if (Estado e = cx_->Usa(nombre_); !e) return e;
    return cx_->Consulta(texto);
  }

 private:
  std::shared_ptr<Conexion> cx_;
  QString nombre_;
  QString nombreServidor_;
};

class BasesOdbc : public BasesDatos {
 public:
  explicit BasesOdbc(std::shared_ptr<Conexion> cx) : cx_(std::move(cx)) {}

  Resultado<std::unique_ptr<BaseDatos>> Item(const QString& nombre) override {
    if (!cx_->conectado) return NoConectado();
    if (nombre.isEmpty() || nombre.contains(QChar(u'\0'))) return Conexion::BaseNoEncontrada(nombre);
    if (!cx_->EnContexto(nombre))
      if (Estado e = cx_->Usa(nombre); !e) return e;
    return std::unique_ptr<BaseDatos>(std::make_unique<BaseOdbc>(cx_, nombre, cx_->catalogoTrasUso));
  }

 private:
  std::shared_ptr<Conexion> cx_;
};

class ServidorOdbc : public ServidorSql {
 public:
  ServidorOdbc(QString plantilla, int segundosLogin)
      : plantilla_(std::move(plantilla)), segundos_(segundosLogin) {}

  Estado Connect(const QString& servidor, const QString& login, const QString& clave) override {
    if (cx_ && cx_->conectado)
      return errores::Crea(errores::kErrorOdbc, QStringLiteral("la conexi\u00f3n ya est\u00e1 abierta"));
    Resultado<QString> cadena = odbc::CadenaConexion(plantilla_, servidor, login, clave);
    if (!cadena) return cadena.estado();
    if (Estado e = controlador_odbc::Administrador(); !e) {
      Borra(cadena.valor());
      return e;
    }
    auto cx = std::make_shared<Conexion>();
    if (!cx->entorno.Reserva(SQL_HANDLE_ENV, SQL_NULL_HANDLE)) {
      Borra(cadena.valor());
      return errores::Crea(errores::kErrorOdbc, QStringLiteral("no se pudo iniciar el administrador ODBC"));
    }
    SQLSetEnvAttr(cx->entorno.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!cx->dbc.Reserva(SQL_HANDLE_DBC, cx->entorno.get())) {
      Borra(cadena.valor());
      return FalloDeManejador(cx->entorno);
    }
    SQLSetConnectAttrW(cx->dbc.get(), SQL_ATTR_LOGIN_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(segundos_ > 0 ? segundos_ : 0)), 0);
    // unixODBC gathers a failed connect's diagnostics with SQLErrorW until
    // it stops succeeding, in a buffer of 512 characters; FreeTDS keeps a
    // record that did not fit (SQL_SUCCESS_WITH_INFO) and hands it out
    // again, so a refusal whose message is longer than that never returns.
    // That loop is inside the call, before any of ours could read the
    // record; so the call runs on a thread of its own and is waited for only
    // the login's timeout and a margin. One that does not come back is left
    // to the end of the process, its handles with it.
    auto texto = std::make_shared<QString>(std::move(cadena.valor()));
    std::promise<SQLRETURN> promesa;
    std::future<SQLRETURN> hecho = promesa.get_future();
    std::thread([cx, texto, promesa = std::move(promesa)]() mutable {
      const SQLRETURN rc = SQLDriverConnectW(cx->dbc.get(), nullptr, const_cast<SQLWCHAR*>(Ancho(*texto)),
                                             static_cast<SQLSMALLINT>(texto->size()), nullptr, 0, nullptr,
                                             SQL_DRIVER_NOPROMPT);
      Borra(*texto);
      promesa.set_value(rc);
    }).detach();
    const int espera = (segundos_ > 0 ? segundos_ : kSinTiempoLogin) + kMargenLogin;
    if (hecho.wait_for(std::chrono::seconds(espera)) != std::future_status::ready)
      return errores::Crea(
          errores::kErrorOdbc,
          QStringLiteral("el inicio de sesi\u00f3n no termin\u00f3 en %1 s (ZEFI_TIEMPO_LOGIN y %2 s m\u00e1s); "
                         "el administrador ODBC no devolvi\u00f3 la respuesta del servidor")
              .arg(espera)
              .arg(kMargenLogin));
    const SQLRETURN rc = hecho.get();
    banco::Marca("login");
    // The password went to the driver only, so the server's and the driver's
    // texts are passed on as they came.
    if (!SQL_SUCCEEDED(rc)) {
      // The log says which driver failed: the default one depends on what
      // the machine has installed.
      Fallo f = FalloDeManejador(cx->dbc);
      if (const QString controlador = controlador_odbc::Nombre(plantilla_);
          f.causa.isEmpty() && !controlador.isEmpty())
        f.causa = QStringLiteral("controlador ODBC: ") + controlador;
      return f;
    }
    cx->conectado = true;
    cx->segundosBusqueda = segundos_ > 0 ? segundos_ : 0;
    cx_ = std::move(cx);
    return {};
  }

  Resultado<std::unique_ptr<BasesDatos>> Databases() override {
    if (!cx_ || !cx_->conectado) return NoConectado();
    return std::unique_ptr<BasesDatos>(std::make_unique<BasesOdbc>(cx_));
  }

  Estado DisConnect() override {
    if (!cx_ || !cx_->conectado) return {};
    const bool ok = cx_->Cierra();
    Fallo f;
    if (!ok) f = FalloDeManejador(cx_->dbc);
    cx_.reset();
    if (!ok) return f;
    return {};
  }

  void Detiene() override {
    if (cx_) cx_->detenida = true;
  }
  void Cancela() override {
    if (cx_) cx_->Cancela();
  }

  int32_t NetPacketSize() override {
    SQLUINTEGER tam = 0;
    if (!cx_ || !cx_->conectado ||
        !SQL_SUCCEEDED(SQLGetConnectAttrW(cx_->dbc.get(), SQL_ATTR_PACKET_SIZE, &tam, 0, nullptr)) ||
        tam == 0 || tam > static_cast<SQLUINTEGER>(std::numeric_limits<int32_t>::max()))
      return kTamPaqueteRedPorDefecto;
    return static_cast<int32_t>(tam);
  }

 private:
  QString plantilla_;
  int segundos_;
  std::shared_ptr<Conexion> cx_;
};

}  // namespace

Resultado<std::vector<QStringList>> BaseDatos::ExecuteWithResults(const QString&) {
  return errores::Crea(errores::kObjetoNoAdmite, QStringLiteral("ExecuteWithResults"));
}

std::unique_ptr<ServidorSql> CreaServidorOdbc(const QString& plantilla, int segundosLogin) {
  return std::make_unique<ServidorOdbc>(plantilla, segundosLogin);
}

}  // namespace zefi
