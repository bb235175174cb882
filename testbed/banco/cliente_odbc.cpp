// The thinnest client of the tool's driver stack, for testbed/banco/banco.sh: it
// logs in through unixODBC and FreeTDS with the connection string in
// BANCO_CADENA, cuts a script file into batches at its "GO" lines and sends
// each with SQLExecDirect on one statement, draining its results, and
// nothing else: no Qt, no text conversion, no diagnostics unless a batch
// fails. What the runner costs a batch beyond this is the runner's own.
//
//   banco-odbc ARCHIVO BASE
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool EsGo(const std::string& linea) {
  size_t i = 0, f = linea.size();
  while (i < f && (linea[i] == ' ' || linea[i] == '\t')) ++i;
  while (f > i &&
         (linea[f - 1] == ' ' || linea[f - 1] == '\t' || linea[f - 1] == '\r' || linea[f - 1] == '\n'))
    --f;
  return f - i == 2 && (linea[i] == 'G' || linea[i] == 'g') && (linea[i + 1] == 'O' || linea[i + 1] == 'o');
}

}  // namespace

int main(int argc, char** argv) {
  const char* cadena = std::getenv("BANCO_CADENA");
  if (argc != 3 || cadena == nullptr) {
    std::fprintf(stderr, "uso: BANCO_CADENA=... banco-odbc ARCHIVO BASE\n");
    return 2;
  }
  std::FILE* f = std::fopen(argv[1], "rb");
  if (f == nullptr) return 2;
  std::vector<std::string> lotes;
  std::string lote, linea;
  for (int c; (c = std::fgetc(f)) != EOF;) {
    linea.push_back(static_cast<char>(c));
    if (c != '\n') continue;
    if (EsGo(linea)) {
      if (!lote.empty()) lotes.push_back(std::move(lote));
      lote.clear();
    } else {
      lote += linea;
    }
    linea.clear();
  }
  std::fclose(f);
  lote += linea;
  if (lote.find_first_not_of(" \t\r\n") != std::string::npos) lotes.push_back(lote);

  SQLHENV entorno = SQL_NULL_HENV;
  SQLHDBC conexion = SQL_NULL_HDBC;
  SQLHSTMT sentencia = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &entorno))) return 1;
  SQLSetEnvAttr(entorno, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, entorno, &conexion))) return 1;
  if (!SQL_SUCCEEDED(SQLDriverConnect(conexion, nullptr,
                                      reinterpret_cast<SQLCHAR*>(const_cast<char*>(cadena)), SQL_NTS, nullptr,
                                      0, nullptr, SQL_DRIVER_NOPROMPT)))
    return 1;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, conexion, &sentencia))) return 1;
  const std::string uso = std::string("USE [") + argv[2] + "]";
  if (!SQL_SUCCEEDED(
          SQLExecDirect(sentencia, reinterpret_cast<SQLCHAR*>(const_cast<char*>(uso.c_str())), SQL_NTS)))
    return 1;
  for (int vuelta = 0; SQLMoreResults(sentencia) == SQL_SUCCESS && vuelta < 1000; ++vuelta) {
  }
  int fallidos = 0;
  for (std::string& l : lotes) {
    SQLRETURN rc =
        SQLExecDirect(sentencia, reinterpret_cast<SQLCHAR*>(l.data()), static_cast<SQLINTEGER>(l.size()));
    if (rc == SQL_ERROR) ++fallidos;
    for (int vuelta = 0; rc != SQL_NO_DATA && rc != SQL_INVALID_HANDLE && vuelta < 1000000; ++vuelta)
      rc = SQLMoreResults(sentencia);
  }
  SQLFreeHandle(SQL_HANDLE_STMT, sentencia);
  SQLDisconnect(conexion);
  SQLFreeHandle(SQL_HANDLE_DBC, conexion);
  SQLFreeHandle(SQL_HANDLE_ENV, entorno);
  std::printf("lotes=%zu fallidos=%d\n", lotes.size(), fallidos);
  return fallidos == 0 ? 0 : 1;
}
