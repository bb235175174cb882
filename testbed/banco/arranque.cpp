// Start-up floors for testbed/banco/banco.sh: what a process pays before its first
// batch for the layers under the tool, each on its own. Built twice:
//
//   banco-conecta   without Qt: an empty start, or only the ODBC login
//   banco-arranque  with Qt Core: the same, after the QCoreApplication
//
// Without an argument it returns at once (the libraries are loaded all the
// same); with "conecta" it logs in through the driver manager with the
// connection string in BANCO_CADENA (the environment, not the command line,
// because it holds a password) and disconnects.
#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <cstring>

#ifdef BANCO_CON_QT
#include <QCoreApplication>
#endif

namespace {

int Conecta() {
  const char* cadena = std::getenv("BANCO_CADENA");
  if (cadena == nullptr) return 2;
  SQLHENV entorno = SQL_NULL_HENV;
  SQLHDBC conexion = SQL_NULL_HDBC;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &entorno))) return 1;
  SQLSetEnvAttr(entorno, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, entorno, &conexion))) return 1;
  SQLCHAR salida[1024];
  SQLSMALLINT largo = 0;
  const SQLRETURN r =
      SQLDriverConnect(conexion, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(cadena)), SQL_NTS,
                       salida, sizeof salida, &largo, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(r)) return 1;
  SQLDisconnect(conexion);
  SQLFreeHandle(SQL_HANDLE_DBC, conexion);
  SQLFreeHandle(SQL_HANDLE_ENV, entorno);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef BANCO_CON_QT
  QCoreApplication app(argc, argv);
#endif
  if (argc < 2) return 0;
  return std::strcmp(argv[1], "conecta") == 0 ? Conecta() : 2;
}
