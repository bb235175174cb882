// The Windows host: paths are the host's own, text goes through the
// configured code page (the system's ANSI code page unless one is set), and
// host errors through FalloWindows into the tool's numbers. The class is
// declared in entorno_windows.h and assembled here; its files are in
// entorno_archivos_windows.cpp, its batches in lote_windows.cpp, who else
// may change a file in acceso_windows.cpp.
#include "platform/entorno_windows.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <QDir>

#include <cwchar>
#include <memory>
#include <optional>
#include <string>

#include "platform/ajustes.h"
#include "platform/codigo_pagina.h"
#include "platform/comun_windows.h"
#include "platform/controlador_odbc.h"
#include "platform/entorno_anfitrion.h"
#include "platform/errores.h"

namespace zefi {

namespace anfitrion {
// The registry is the system's own, reached through the installed
// components; drives are the system's own too.
QString ArchivoRegistroPorDefecto() { return {}; }
QString CarpetaUnidadesPorDefecto() { return {}; }
// The host always runs the system's cmd (see CmdDelSistema).
QStringList InterpretePorDefecto() { return {QStringLiteral("cmd.exe")}; }
bool InterpreteConfigurable() { return false; }
// cmd reads a batch in the OEM code page, which the system tells.
QByteArray CodigoPaginaCmdPorDefecto() { return {}; }
// The newest SQL Server driver that the driver manager lists: "ODBC Driver
// 18 for SQL Server", then 17, then the one every Windows installs, which
// speaks neither strict (TDS 8) encryption nor TLS 1.2 on older systems.
// The newer two are told to connect as the old one does to this
// computer's own server: encrypted when the server requires it, its
// certificate (usually its own self-signed one) not checked. Asked once.
QString PlantillaOdbcPorDefecto() {
  static const QString plantilla = [] {
    QStringList instalados;
    SQLHENV entorno = SQL_NULL_HENV;
    // Without a driver manager the login says why; the list is left empty.
    if (controlador_odbc::Administrador() &&
        SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &entorno))) {
      SQLSetEnvAttr(entorno, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
      SQLWCHAR nombre[256];
      SQLWCHAR atributos[1024];
      SQLSMALLINT largoNombre = 0;
      SQLSMALLINT largoAtributos = 0;
      SQLUSMALLINT direccion = SQL_FETCH_FIRST;
      while (SQL_SUCCEEDED(
          SQLDriversW(entorno, direccion, nombre, 256, &largoNombre, atributos, 1024, &largoAtributos))) {
        instalados << QString::fromWCharArray(reinterpret_cast<const wchar_t*>(nombre),
                                              qMin<qsizetype>(largoNombre, 255));
        direccion = SQL_FETCH_NEXT;
      }
      SQLFreeHandle(SQL_HANDLE_ENV, entorno);
    }
    const QString base = QStringLiteral("SERVER={servidor};UID={usuario};PWD={clave}");
    if (instalados.contains(QStringLiteral("ODBC Driver 18 for SQL Server"), Qt::CaseInsensitive))
      return QStringLiteral("DRIVER={ODBC Driver 18 for SQL Server};") + base +
             QStringLiteral(";Encrypt=Optional;TrustServerCertificate=yes");
    if (instalados.contains(QStringLiteral("ODBC Driver 17 for SQL Server"), Qt::CaseInsensitive))
      return QStringLiteral("DRIVER={ODBC Driver 17 for SQL Server};") + base +
             QStringLiteral(";Encrypt=no;TrustServerCertificate=yes");
    return QStringLiteral("DRIVER={SQL Server};") + base;
  }();
  return plantilla;
}
QByteArray CodigoPaginaPorDefecto() { return QByteArrayLiteral("Locale"); }
// The environment is text here.
QByteArray AjusteDado(const char* nombre) { return qEnvironmentVariable(nombre).toUtf8(); }
// Neither applies on this host.
std::optional<QString> CarpetaUnidadesInservible(const QString&) { return std::nullopt; }
std::optional<QString> ArchivoRegistroInservible(const QString&) { return std::nullopt; }
}  // namespace anfitrion

namespace windows {

Fallo FalloWindows(DWORD codigo, const QString& ruta) {
  int32_t numero = errores::kAccesoRuta;
  switch (codigo) {
    case ERROR_FILE_NOT_FOUND:
      numero = errores::kArchivoNoEncontrado;
      break;
    case ERROR_PATH_NOT_FOUND:
      numero = errores::kRutaNoEncontrada;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      numero = errores::kPermisoDenegado;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      numero = errores::kDiscoLleno;
      break;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      numero = errores::kNombreArchivoIncorrecto;
      break;
    case ERROR_NOT_READY:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DEV_NOT_EXIST:
      numero = errores::kDispositivoNoDisponible;
      break;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_IO_DEVICE:
      numero = errores::kErrorES;
      break;
    default:
      break;
  }
  return errores::Crea(numero, ruta);
}

Fallo FalloUltimo(const QString& ruta) { return FalloWindows(::GetLastError(), ruta); }

// The system folder, without a final "\\". GetSystemDirectoryW names
// System32 also to a 32-bit program; the file-system redirector then maps
// what it opens there to SysWOW64.
QString CarpetaSistema() {
  wchar_t carpeta[MAX_PATH];
  const UINT n = ::GetSystemDirectoryW(carpeta, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return QStringLiteral("C:\\Windows\\System32");
  return QString::fromWCharArray(carpeta, static_cast<qsizetype>(n));
}

namespace {

bool MismaCarpeta(QString a, QString b) {
  while (a.size() > 3 && a.endsWith(u'\\')) a.chop(1);
  while (b.size() > 3 && b.endsWith(u'\\')) b.chop(1);
  return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// Whether the current folder is the system folder, by either of its names:
// an elevated prompt or a task without a start folder leaves it there.
bool EnCarpetaSistema() {
  wchar_t actual[MAX_PATH * 4];
  const DWORD n = ::GetCurrentDirectoryW(MAX_PATH * 4, actual);
  if (n == 0 || n >= MAX_PATH * 4) return false;
  const QString carpeta = QString::fromWCharArray(actual, static_cast<qsizetype>(n));
  if (MismaCarpeta(carpeta, CarpetaSistema())) return true;
  wchar_t wow[MAX_PATH];
  const UINT m = ::GetSystemWow64DirectoryW(wow, MAX_PATH);  // fails on 32-bit Windows
  return m > 0 && m < MAX_PATH && MismaCarpeta(carpeta, QString::fromWCharArray(wow, static_cast<qsizetype>(m)));
}

bool EsRelativa(const QString& ruta) {
  if (ruta.startsWith(u'\\') || ruta.startsWith(u'/')) return false;
  return !(ruta.size() >= 2 && ruta[1] == u':');
}

}  // namespace

EntornoWindows::EntornoWindows(const Ajustes& ajustes)
    : sistema_(CarpetaSistema()), programa_(windows::CarpetaPrograma()), codigo_(ajustes.codigoPagina) {}

TipoInterprete EntornoWindows::Interprete() { return TipoInterprete::kCmd; }

// cmd runs a 32-bit program's "System32" from SysWOW64, as this program
// sees it: the regsvr32 that registers 32-bit components.
QString EntornoWindows::Regsvr32() { return sistema_ + QStringLiteral("\\regsvr32.exe"); }

// cmd reads a batch in the OEM code page. No best fit: a character that
// the page lacks must not become a look-alike that names another folder.
std::optional<QByteArray> EntornoWindows::CodificaLote(QStringView texto) {
  if (texto.isEmpty()) return QByteArray();
  const UINT pagina = ::GetOEMCP();
  const auto* ancho = reinterpret_cast<const wchar_t*>(texto.utf16());
  const int largo = static_cast<int>(texto.size());
  const DWORD banderas = pagina == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL sustituido = FALSE;
  BOOL* usado = pagina == CP_UTF8 ? nullptr : &sustituido;
  const int n = ::WideCharToMultiByte(pagina, banderas, ancho, largo, nullptr, 0, nullptr, usado);
  if (n <= 0 || sustituido) return std::nullopt;
  QByteArray bytes(n, Qt::Uninitialized);
  if (::WideCharToMultiByte(pagina, banderas, ancho, largo, bytes.data(), n, nullptr, usado) != n || sustituido)
    return std::nullopt;
  // The way back must give the same text.
  std::wstring vuelta(static_cast<size_t>(largo) + 8, L'\0');
  const int m = ::MultiByteToWideChar(pagina, MB_ERR_INVALID_CHARS, bytes.constData(), n, vuelta.data(),
                                      static_cast<int>(vuelta.size()));
  if (m != largo || std::wmemcmp(vuelta.data(), ancho, static_cast<size_t>(largo)) != 0) return std::nullopt;
  return bytes;
}

QDateTime EntornoWindows::Ahora() { return QDateTime::currentDateTime(); }

QChar EntornoWindows::SeparadorFecha() {
  wchar_t separador[8] = {};
  if (::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDATE, separador, 8) < 2) return u'/';
  return QChar(static_cast<char16_t>(separador[0]));
}

Resultado<QString> EntornoWindows::NombreEquipo() {
  char nombre[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD largo = sizeof nombre;
  if (!::GetComputerNameA(nombre, &largo)) return FalloUltimo({});
  return QString::fromLocal8Bit(nombre, static_cast<qsizetype>(largo));
}

QString EntornoWindows::RutaAnfitrion(const QString& ruta) {
  const QString completa = RutaCompleta(Mapea(ruta));
  Manija h;
  h.h = ::CreateFileW(Ancha(completa), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h.h != INVALID_HANDLE_VALUE)
    if (const QString real = RutaFinal(h.h); !real.isEmpty()) return real;
  return completa.isEmpty() ? ruta : QDir::toNativeSeparators(completa);
}

QString EntornoWindows::RutaCompleta(const QString& ruta) {
  wchar_t completa[MAX_PATH * 4];
  const DWORD n = ::GetFullPathNameW(Ancha(ruta), MAX_PATH * 4, completa, nullptr);
  if (n == 0 || n >= MAX_PATH * 4) return ruta;
  return QString::fromWCharArray(completa, static_cast<qsizetype>(n));
}

// A relative name is taken from the current folder, except when that is
// the system folder: there a 32-bit program's files go to SysWOW64, where
// nobody looks for them, so they go to this program's folder instead.
QString EntornoWindows::Mapea(const QString& ruta) const {
  if (ruta.isEmpty() || !EsRelativa(ruta) || programa_.isEmpty() || !EnCarpetaSistema()) return ruta;
  return programa_ + u'\\' + ruta;
}

}  // namespace windows

std::unique_ptr<Entorno> CreaEntornoAnfitrion(const Ajustes& ajustes) {
  return std::make_unique<windows::EntornoWindows>(ajustes);
}

Entorno& Entorno::PorDefecto() {
  static windows::EntornoWindows anfitrion(Ajustes::DelEntorno());
  return anfitrion;
}

}  // namespace zefi
