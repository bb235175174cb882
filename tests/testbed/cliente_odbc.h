// A bare client through unixODBC's wide calls, to drive the stand-in the way
// the real program does (FreeTDS driver, SQLExecDirectW, SQLMoreResults).
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testbed/tds_standin/tds.h"

namespace prueba_odbc {

// Runs SQL through unixODBC's wide calls and gathers the return code and diagnostic records of a
// call into a Resultado, which tests can search by native error number. Cliente owns one
// environment and one connection. Conecta has to succeed before Ejecuta, Termina or Catalogo have
// a session to work on. Ejecuta gives each batch its own statement handle and frees it before
// returning. Text goes out as UTF-16 and comes back through Utf8, which uses the server's own
// decoder.
struct Diagnostico {
  std::string estado;  // SQLSTATE
  SQLINTEGER nativo = 0;
  std::string mensaje;  // UTF-8
};

// What one call returned and the diagnostic records it left.
struct Resultado {
  SQLRETURN rc = SQL_SUCCESS;
  std::vector<Diagnostico> diags;
  // SQL_NO_DATA passes too, since a batch that ran but gave neither rows nor a count ends that
  // way.
  bool Ok() const { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || rc == SQL_NO_DATA; }
  bool Tiene(SQLINTEGER nativo) const {
    for (const auto& d : diags) {
      if (d.nativo == nativo) return true;
    }
    return false;
  }
  std::string Texto() const;  // for failure messages
};

// The driver's UTF-16 (little-endian here) as UTF-8, as the stand-in reads
// what clients send.
inline std::string Utf8(const SQLWCHAR* w, size_t n) {
  // The cast and the byte count below both rest on this: n code units are read as n * 2 bytes.
  static_assert(sizeof(SQLWCHAR) == 2, "unixODBC's SQLWCHAR is UTF-16");
  return tds_standin::tds::Utf8DeUtf16(reinterpret_cast<const uint8_t*>(w), n * sizeof(SQLWCHAR));
}

inline std::string Resultado::Texto() const {
  std::string s = "rc=" + std::to_string(rc);
  for (const auto& d : diags) s += " [" + d.estado + "/" + std::to_string(d.nativo) + "] " + d.mensaje;
  return s;
}

inline std::vector<Diagnostico> Diagnosticos(SQLSMALLINT tipo, SQLHANDLE h) {
  std::vector<Diagnostico> v;
  // Record numbers start at 1. Any code other than the two successes ends the loop: SQL_NO_DATA
  // after the last record, or a failure on a bad handle.
  for (SQLSMALLINT i = 1;; ++i) {
    // Five SQLSTATE characters and the terminator.
    SQLWCHAR estado[6] = {};
    SQLWCHAR mensaje[8192];
    SQLINTEGER nativo = 0;
    SQLSMALLINT largo = 0;
    const SQLRETURN r = SQLGetDiagRecW(tipo, h, i, estado, &nativo, mensaje, 8192, &largo);
    if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO) break;
    // The driver reports the full message length even when it had to cut the text, so the length
    // is held to the 8191 characters that fit before the terminator.
    v.push_back(
        {Utf8(estado, 5), nativo, Utf8(mensaje, static_cast<size_t>(std::min<SQLSMALLINT>(largo, 8191)))});
  }
  return v;
}

// Widens one char at a time, so it is right for ASCII only; UTF-8 bytes above 0x7F would not turn
// into the characters they encode.
inline std::u16string U16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

inline std::string CadenaConexion(uint16_t puerto, const std::string& clave, const std::string& extra = "") {
  // The braces let a ';' or '=' in the password be part of the value instead of ending it.
  return "DRIVER={FreeTDS};SERVER=127.0.0.1;PORT=" + std::to_string(puerto) + ";UID=sa;PWD={" + clave + "};" +
         extra;
}

class Cliente {
 public:
  Cliente() {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    // The driver manager refuses to allocate a connection until the environment has its ODBC
    // version.
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
  }
  ~Cliente() {
    // Handles go in reverse order of creation, and an open connection has to be disconnected
    // before its handle can be freed.
    if (conectado_) SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }
  Cliente(const Cliente&) = delete;
  Cliente& operator=(const Cliente&) = delete;

  // The value travels inside the pointer argument, not behind it. Login timeouts must be set
  // before Conecta; the return code is dropped.
  void Atributo(SQLINTEGER atributo, SQLULEN valor) {
    SQLSetConnectAttrW(dbc_, atributo, reinterpret_cast<SQLPOINTER>(valor), 0);
  }

  Resultado Conecta(const std::string& cadena) {
    // The call takes a non-const buffer, so it gets a local copy; its length is in characters, not
    // bytes.
    std::u16string w = U16(cadena);
    Resultado r;
    r.rc = SQLDriverConnectW(dbc_, nullptr, reinterpret_cast<SQLWCHAR*>(w.data()),
                             static_cast<SQLSMALLINT>(w.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    r.diags = Diagnosticos(SQL_HANDLE_DBC, dbc_);
    // Tells the destructor whether there is a session to close.
    conectado_ = r.rc == SQL_SUCCESS || r.rc == SQL_SUCCESS_WITH_INFO;
    return r;
  }

  std::string Catalogo() {
    SQLWCHAR buf[256] = {};
    SQLINTEGER largo = 0;
    // Sizes here are in bytes both ways: "ZEFI" comes back with largo = 8, which the division
    // turns into 4 code units.
    SQLGetConnectAttrW(dbc_, SQL_ATTR_CURRENT_CATALOG, buf, sizeof buf, &largo);
    return Utf8(buf, static_cast<size_t>(largo) / sizeof(SQLWCHAR));
  }

  // Runs one batch; `siguientes` gets what each SQLMoreResults returned,
  // draining until SQL_NO_DATA. `valor` gets the first column of the first
  // row when there is one.
  Resultado Ejecuta(const std::u16string& sql, std::vector<Resultado>* siguientes = nullptr,
                    std::string* valor = nullptr, SQLLEN* filas = nullptr, SQLULEN espera = 0) {
    SQLHSTMT st = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st);
    // Set before execution, as it governs the SQLExecDirectW below; espera is in seconds, and 0
    // leaves the driver's default.
    if (espera) SQLSetStmtAttrW(st, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(espera), 0);
    std::u16string texto = sql;
    Resultado r;
    r.rc =
        SQLExecDirectW(st, reinterpret_cast<SQLWCHAR*>(texto.data()), static_cast<SQLINTEGER>(texto.size()));
    r.diags = Diagnosticos(SQL_HANDLE_STMT, st);
    // The count belongs to the current result, so it is read before SQLMoreResults moves on.
    if (filas) SQLRowCount(st, filas);
    // A batch without rows fails the fetch and leaves *valor as the caller set it.
    if (valor && (r.rc == SQL_SUCCESS || r.rc == SQL_SUCCESS_WITH_INFO) && SQLFetch(st) == SQL_SUCCESS) {
      SQLWCHAR buf[512] = {};
      // Length in bytes, or negative for NULL, in which case *valor becomes empty.
      SQLLEN largo = 0;
      SQLGetData(st, 1, SQL_C_WCHAR, buf, sizeof buf, &largo);
      *valor = Utf8(buf, largo > 0 ? static_cast<size_t>(largo) / sizeof(SQLWCHAR) : 0);
    }
    if (r.rc != SQL_NO_DATA && r.rc != SQL_INVALID_HANDLE) {
      // An error does not end the loop, because later statements may still have results; the limit
      // of 100 keeps a driver that repeats an error from holding the test forever.
      for (int i = 0; i < 100; ++i) {
        Resultado m;
        m.rc = SQLMoreResults(st);
        if (m.rc == SQL_NO_DATA) break;
        // Read at once, since the next call on the handle discards these records.
        m.diags = Diagnosticos(SQL_HANDLE_STMT, st);
        // Appends without clearing, so a vector reused for a second batch keeps the results of the
        // first.
        if (siguientes) siguientes->push_back(m);
        if (m.rc == SQL_INVALID_HANDLE) break;
        if (m.rc != SQL_SUCCESS && m.rc != SQL_SUCCESS_WITH_INFO && m.rc != SQL_ERROR) break;
      }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return r;
  }

  Resultado Termina(SQLSMALLINT tipo) {
    Resultado r;
    // The transaction belongs to the connection, so the call and its diagnostics use dbc_ and no
    // statement handle.
    r.rc = SQLEndTran(SQL_HANDLE_DBC, dbc_, tipo);
    r.diags = Diagnosticos(SQL_HANDLE_DBC, dbc_);
    return r;
  }

 private:
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  bool conectado_ = false;
};

}  // namespace prueba_odbc
