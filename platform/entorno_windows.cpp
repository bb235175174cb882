// The Windows host: paths are the host's own, text goes through the
// configured code page (the system's ANSI code page unless one is set), and
// host errors through FalloWindows into the tool's numbers.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <QDir>
#include <QProcessEnvironment>

#include <atomic>
#include <chrono>
#include <cwchar>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ajustes.h"
#include "platform/codigo_pagina.h"
#include "platform/comun_windows.h"
#include "platform/controlador_odbc.h"
#include "platform/entorno_anfitrion.h"
#include "platform/errores.h"
#include "platform/lector_texto.h"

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

namespace {

const wchar_t* Ancha(const QString& texto) { return reinterpret_cast<const wchar_t*>(texto.utf16()); }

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

// Closes the handle it holds, if any, when it goes.
struct Manija {
  HANDLE h = INVALID_HANDLE_VALUE;
  ~Manija() {
    if (h != INVALID_HANDLE_VALUE && h != nullptr) ::CloseHandle(h);
  }
};

// What the file system says of `ruta`, or a failure when it cannot be
// looked up. Wildcards are not expanded: "*" and "?" make an invalid name.
Resultado<WIN32_FILE_ATTRIBUTE_DATA> Datos(const QString& ruta) {
  WIN32_FILE_ATTRIBUTE_DATA datos;
  if (!::GetFileAttributesExW(Ancha(ruta), GetFileExInfoStandard, &datos)) return FalloUltimo(ruta);
  return datos;
}

// The same of a file that must not be a folder; a folder fails with
// `siEsCarpeta`.
Resultado<WIN32_FILE_ATTRIBUTE_DATA> DatosArchivo(const QString& ruta, int32_t siEsCarpeta) {
  auto datos = Datos(ruta);
  if (datos && (datos.valor().dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return errores::Crea(siEsCarpeta, ruta);
  return datos;
}

QStringList OtrosQuePuedenCambiarDe(HANDLE h);

class FuenteManija : public FuenteBytes {
 public:
  FuenteManija(HANDLE h, QString ruta) : ruta_(std::move(ruta)) { manija_.h = h; }

  Resultado<QByteArray> Lee(qsizetype maximo) override {
    const DWORD pedido = static_cast<DWORD>(qMin<qsizetype>(maximo, 1 << 30));
    QByteArray bytes(pedido, Qt::Uninitialized);
    DWORD leidos = 0;
    if (!::ReadFile(manija_.h, bytes.data(), pedido, &leidos, nullptr)) return FalloUltimo(ruta_);
    bytes.truncate(leidos);
    return bytes;
  }

  Estado Rebobina() override {
    LARGE_INTEGER cero{};
    if (!::SetFilePointerEx(manija_.h, cero, nullptr, FILE_BEGIN)) return FalloUltimo(ruta_);
    return {};
  }

  // Opened for reading, which takes READ_CONTROL: the list of the file read.
  QStringList OtrosQuePuedenCambiar() override { return OtrosQuePuedenCambiarDe(manija_.h); }

 private:
  Manija manija_;
  QString ruta_;
};

// The system folder, without a final "\\". GetSystemDirectoryW names
// System32 also to a 32-bit program; the file-system redirector then maps
// what it opens there to SysWOW64.
QString CarpetaSistema() {
  wchar_t carpeta[MAX_PATH];
  const UINT n = ::GetSystemDirectoryW(carpeta, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return QStringLiteral("C:\\Windows\\System32");
  return QString::fromWCharArray(carpeta, static_cast<qsizetype>(n));
}

// The system's cmd: ComSpec when it names an existing file by an absolute
// path, else cmd.exe in the system folder. Never looked for through the
// search order, which would take a cmd.exe beside this program or in the
// working folder first.
QString CmdDelSistema() {
  const QString comspec = QProcessEnvironment::systemEnvironment().value(QStringLiteral("ComSpec"));
  const bool absoluta = (comspec.size() > 3 && comspec[0].isLetter() && comspec[1] == u':' &&
                         (comspec[2] == u'\\' || comspec[2] == u'/')) ||
                        comspec.startsWith(QStringLiteral("\\\\"));
  if (absoluta) {
    const DWORD atributos = ::GetFileAttributesW(Ancha(comspec));
    if (atributos != INVALID_FILE_ATTRIBUTES && !(atributos & FILE_ATTRIBUTE_DIRECTORY)) return comspec;
  }
  return CarpetaSistema() + QStringLiteral("\\cmd.exe");
}

Fallo FaltaCmd(const QString& cmd) {
  return errores::Crea(errores::kArchivoNoEncontrado,
                       cmd + QStringLiteral(", el int\u00e9rprete de comandos (ComSpec)"));
}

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

// Where the names of `completa` (an absolute path) that may be links
// begin: past "X:\" or "\\server\share\".
qsizetype LargoRaiz(const QString& completa) {
  if (!completa.startsWith(QStringLiteral("\\\\"))) return qMin<qsizetype>(3, completa.size());
  qsizetype i = completa.indexOf(u'\\', 2);
  if (i >= 0) i = completa.indexOf(u'\\', i + 1);
  return i < 0 ? completa.size() : i + 1;
}

// Whether the name is a link: a symbolic link, a junction or any other
// reparse point that stands for another name. Other reparse points
// (deduplicated or cloud files) hold their own data. Wine shows a host link
// as a reparse point without a tag.
bool EsEnlace(const QString& ruta) {
  const DWORD atributos = ::GetFileAttributesW(Ancha(ruta));
  if (atributos == INVALID_FILE_ATTRIBUTES || !(atributos & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  WIN32_FIND_DATAW datos;
  const HANDLE busca = ::FindFirstFileW(Ancha(ruta), &datos);
  if (busca == INVALID_HANDLE_VALUE) return true;
  ::FindClose(busca);
  return datos.dwReserved0 == 0 || IsReparseTagNameSurrogate(datos.dwReserved0);
}

// Which file a handle is: its volume and its index on the volume.
struct IdArchivo {
  DWORD volumen = 0;
  DWORD alto = 0;
  DWORD bajo = 0;
  bool operator==(const IdArchivo&) const = default;
};

std::optional<IdArchivo> IdDe(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) return std::nullopt;
  return IdArchivo{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// The owner and the access list of what `h` is (opened with READ_CONTROL),
// freed when it goes.
struct Seguridad {
  PSID dueno = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  bool leida = false;
  explicit Seguridad(HANDLE h) {
    leida = ::GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &dueno, nullptr, &dacl, nullptr, &descriptor) == ERROR_SUCCESS;
  }
  Seguridad(const Seguridad&) = delete;
  Seguridad& operator=(const Seguridad&) = delete;
  ~Seguridad() {
    if (descriptor != nullptr) ::LocalFree(descriptor);
  }
};

bool EsSid(PSID sid, const wchar_t* texto) {
  PSID otro = nullptr;
  if (!::ConvertStringSidToSidW(texto, &otro)) return false;
  const bool igual = ::EqualSid(sid, otro) != FALSE;
  ::LocalFree(otro);
  return igual;
}

// Administrators, SYSTEM, or TrustedInstaller (which owns what Windows
// installs): who may change anything on this computer anyway.
bool EsAdministracion(PSID sid) {
  return sid != nullptr && ::IsValidSid(sid) &&
         (::IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || ::IsWellKnownSid(sid, WinLocalSystemSid) ||
          EsSid(sid, L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"));
}

// Who, besides those that `confiable` accepts, `dacl` lets do any of
// `derechos` to the file or folder it protects: their SIDs. A missing list
// lets everyone ("S-1-1-0"). Entries that only pass to what the folder will
// hold do not count; denials are not weighed.
QStringList OtrosCon(PACL dacl, bool (*confiable)(PSID), ACCESS_MASK derechos) {
  if (dacl == nullptr) return {QStringLiteral("S-1-1-0")};
  GENERIC_MAPPING archivo{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
  QStringList otros;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entrada = nullptr;
    if (!::GetAce(dacl, i, &entrada)) continue;
    const auto* cabeza = static_cast<ACE_HEADER*>(entrada);
    if (cabeza->AceType != ACCESS_ALLOWED_ACE_TYPE || (cabeza->AceFlags & INHERIT_ONLY_ACE)) continue;
    auto* permiso = static_cast<ACCESS_ALLOWED_ACE*>(entrada);
    PSID sid = &permiso->SidStart;
    ACCESS_MASK mascara = permiso->Mask;
    ::MapGenericMask(&mascara, &archivo);
    if (!(mascara & derechos) || confiable(sid)) continue;
    QString texto = windows::TextoSid(sid);
    if (texto.isEmpty()) texto = QStringLiteral("?");
    if (!otros.contains(texto)) otros << texto;
  }
  return otros;
}

// The account of `sid` (as text) as the system names it ("EQUIPO\\usuario",
// a group's name alone), or the SID itself.
QString NombreCuenta(const QString& sid) {
  PSID binario = nullptr;
  if (!::ConvertStringSidToSidW(Ancha(sid), &binario)) return sid;
  wchar_t nombre[256];
  wchar_t dominio[256];
  DWORD largoNombre = 256;
  DWORD largoDominio = 256;
  SID_NAME_USE uso;
  QString r = sid;
  if (::LookupAccountSidW(nullptr, binario, nombre, &largoNombre, dominio, &largoDominio, &uso))
    r = largoDominio > 0 && uso == SidTypeUser
            ? QString::fromWCharArray(dominio) + u'\\' + QString::fromWCharArray(nombre)
            : QString::fromWCharArray(nombre);
  ::LocalFree(binario);
  return r;
}

// Administration or the user this program runs as: whom a file of the
// installation may be left to.
bool Confiable(PSID sid) { return EsAdministracion(sid) || windows::EsUsuarioActual(sid); }

// Who else may change what `h` is (opened with READ_CONTROL), by name: a
// file's data or list, or what a folder holds (files put in it, or removed)
// or its list. An owner who is not trusted comes first, whatever the list
// says: an owner may always rewrite it.
QStringList OtrosQuePuedenCambiarDe(HANDLE h) {
  constexpr ACCESS_MASK kCarpeta = FILE_ADD_FILE | FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER;
  constexpr ACCESS_MASK kArchivo = FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC | WRITE_OWNER;
  // Which it is, when the handle may tell (FILE_READ_ATTRIBUTES); else both.
  BY_HANDLE_FILE_INFORMATION info;
  ACCESS_MASK derechos = kCarpeta | kArchivo;
  if (::GetFileInformationByHandle(h, &info))
    derechos = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? kCarpeta : kArchivo;
  const Seguridad suya(h);
  if (!suya.leida) return {};
  QStringList sids;
  if (suya.dueno != nullptr && !Confiable(suya.dueno)) sids << windows::TextoSid(suya.dueno);
  for (const QString& sid : OtrosCon(suya.dacl, Confiable, derechos))
    if (!sids.contains(sid)) sids << sid;
  QStringList nombres;
  for (const QString& sid : sids) nombres << NombreCuenta(sid);
  return nombres;
}

// What changes a link or a file, or lets it be removed.
constexpr ACCESS_MASK kCambia = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES | FILE_WRITE_EA |
                                DELETE | WRITE_DAC | WRITE_OWNER;

// Whether a link at `ruta` is one that only administration could have made
// or could change: its owner is administration, nobody else may change or
// remove it, and nobody else may remove entries from its folder or change
// the folder's list. Others may add entries there: a drive's root lets
// every user add folders, and a mount point sits there.
bool EnlaceDeAdministracion(const QString& ruta) {
  Manija enlace;
  enlace.h = ::CreateFileW(Ancha(ruta), READ_CONTROL | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (enlace.h == INVALID_HANDLE_VALUE) return false;
  const Seguridad suya(enlace.h);
  if (!suya.leida || !EsAdministracion(suya.dueno) ||
      !OtrosCon(suya.dacl, EsAdministracion, kCambia).isEmpty())
    return false;
  QString carpeta = ruta.left(ruta.lastIndexOf(u'\\'));
  if (carpeta.size() == 2 && carpeta[1] == u':') carpeta += u'\\';
  Manija padre;
  padre.h =
      ::CreateFileW(Ancha(carpeta), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (padre.h == INVALID_HANDLE_VALUE) return false;
  const Seguridad dePadre(padre.h);
  return dePadre.leida && EsAdministracion(dePadre.dueno) &&
         OtrosCon(dePadre.dacl, EsAdministracion, FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER).isEmpty();
}

// `ruta` with its long names, as the file system gives a handle's path.
QString RutaLarga(const QString& ruta) {
  wchar_t larga[MAX_PATH * 4];
  const DWORD n = ::GetLongPathNameW(Ancha(ruta), larga, MAX_PATH * 4);
  if (n == 0 || n >= MAX_PATH * 4) return ruta;
  return QString::fromWCharArray(larga, static_cast<qsizetype>(n));
}

// The path of what `h` is, by the file system's own account: links and
// mount points resolved, in the "C:\..." or "\\server\share\..." form.
QString RutaFinal(HANDLE h) {
  wchar_t final[MAX_PATH * 4];
  const DWORD n = ::GetFinalPathNameByHandleW(h, final, MAX_PATH * 4, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n == 0 || n >= MAX_PATH * 4) return {};
  QString real = QString::fromWCharArray(final, static_cast<qsizetype>(n));
  if (real.startsWith(QStringLiteral("\\\\?\\UNC\\")))
    real = QStringLiteral("\\\\") + real.mid(8);
  else if (real.startsWith(QStringLiteral("\\\\?\\")))
    real = real.mid(4);
  return real;
}

// Whether the log just opened as `h` at `completa` (an absolute path) is
// the file meant, and one that the program may write: one name only (a
// hard link would take the entry into a file of another's choosing), owned
// by administration or by the running user, and reached by its own name.
// A link among its folders, a mount point included, is allowed when only
// administration could have made it, and the name still leads to the same
// file once they are checked.
bool LogSeguro(HANDLE h, const QString& completa) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) return false;
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) return false;
  if (info.nNumberOfLinks != 1) return false;
  const Seguridad suya(h);
  if (!suya.leida || !(EsAdministracion(suya.dueno) || windows::EsUsuarioActual(suya.dueno))) return false;
  const QString final = RutaFinal(h);
  if (!final.isEmpty() && final.compare(RutaLarga(completa), Qt::CaseInsensitive) == 0) return true;
  bool alguno = false;
  for (qsizetype i = LargoRaiz(completa); i <= completa.size(); ++i) {
    if (i < completa.size() && completa[i] != u'\\') continue;
    const QString parte = completa.left(i);
    if (!EsEnlace(parte)) continue;
    if (!EnlaceDeAdministracion(parte)) return false;
    alguno = true;
  }
  if (!alguno) return false;
  Manija otra;
  otra.h = ::CreateFileW(Ancha(completa), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  return otra.h != INVALID_HANDLE_VALUE && IdDe(otra.h) == IdDe(h);
}

// Deletes `ruta` when it is still the file `id` and not read-only, through
// one handle, so that nothing can take its place between the check and the
// deletion. A link at `ruta` is looked at itself, never followed. True when
// nothing is left to do: deleted, gone, or no longer that file. A file that
// someone holds open without sharing its deletion (a virus scanner) is
// tried again for a short while.
bool BorraSiEsElMismo(const std::wstring& ruta, const IdArchivo& id) {
  for (int intento = 0;; ++intento) {
    if (intento > 0) ::Sleep(100);
    Manija h;
    h.h = ::CreateFileW(ruta.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                        FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h.h == INVALID_HANDLE_VALUE) {
      const DWORD codigo = ::GetLastError();
      if (codigo == ERROR_FILE_NOT_FOUND || codigo == ERROR_PATH_NOT_FOUND) return true;
      if (intento < 20) continue;
      return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(h.h, &info)) return false;
    if (IdArchivo{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow} != id) return true;
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) return true;
    FILE_DISPOSITION_INFO borrar{TRUE};
    if (::SetFileInformationByHandle(h.h, FileDispositionInfo, &borrar, sizeof borrar)) return true;
    if (intento >= 20) return false;
  }
}

// A started batch: the interpreter's process, the handle that keeps others
// from changing the file while it runs, and the file to delete once it has
// ended while it is still the one written.
struct Vigilado {
  HANDLE proceso = nullptr;
  HANDLE espera = nullptr;
  HANDLE lote = INVALID_HANDLE_VALUE;
  std::wstring ruta;
  IdArchivo id;
  std::atomic<bool> hecho{false};  // deleted, or nothing left to delete

  void Borra() {
    if (lote != INVALID_HANDLE_VALUE) ::CloseHandle(std::exchange(lote, INVALID_HANDLE_VALUE));
    if (BorraSiEsElMismo(ruta, id)) hecho = true;
  }
};

void CALLBACK AlTerminar(void* contexto, BOOLEAN) { static_cast<Vigilado*>(contexto)->Borra(); }

// Administrators and SYSTEM, full control; nobody else, and nothing
// inherited from the folder. On a data volume's root the inherited list
// lets any logged-on user change a file, and cmd reads a batch line by line
// while it runs, as administrator.
constexpr wchar_t kSddlLote[] = L"D:P(A;;FA;;;BA)(A;;FA;;;SY)";

// Characters that cmd expands or stops at even inside double quotes: the
// script's path may not hold them.
bool RutaSeguraParaCmd(const QString& ruta) {
  for (QChar ch : ruta)
    if (ch.unicode() < 0x20 || ch == u'"' || ch == u'%') return false;
  return !ruta.isEmpty();
}

class EntornoWindows : public Entorno {
 public:
  explicit EntornoWindows(const Ajustes& ajustes)
      : sistema_(CarpetaSistema()), programa_(windows::CarpetaPrograma()), codigo_(ajustes.codigoPagina) {}

  // A batch whose interpreter is still running when the program ends
  // without asking is waited for here, as the program would.
  ~EntornoWindows() override { EsperaLotes(kEsperaLotes); }

  // A deletion that the wait's callback did not do (cancelled before it
  // began, or refused) is done here; an interpreter still running at the
  // bound is ended first.
  void EsperaLotes(std::chrono::milliseconds limite) override {
    std::lock_guard<std::mutex> l(mutexVigilados_);
    const ULONGLONG hasta = ::GetTickCount64() + static_cast<ULONGLONG>(limite.count());
    for (const auto& v : vigilados_) {
      if (v->espera != nullptr) ::UnregisterWaitEx(v->espera, INVALID_HANDLE_VALUE);
      if (!v->hecho) {
        const ULONGLONG ahora = ::GetTickCount64();
        const DWORD falta = ahora < hasta ? static_cast<DWORD>(hasta - ahora) : 0;
        if (::WaitForSingleObject(v->proceso, falta) != WAIT_OBJECT_0) {
          ::TerminateProcess(v->proceso, 1);
          ::WaitForSingleObject(v->proceso, 5000);
        }
        v->Borra();
      }
      if (v->lote != INVALID_HANDLE_VALUE) ::CloseHandle(v->lote);
      ::CloseHandle(v->proceso);
    }
    vigilados_.clear();
  }

  bool ExisteArchivo(const QString& ruta) override {
    auto datos = Datos(Mapea(ruta));
    if (!datos) return false;
    constexpr DWORD kNoNormal = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    return (datos.valor().dwFileAttributes & kNoNormal) == 0;
  }

  Resultado<int64_t> LongitudArchivo(const QString& ruta) override {
    auto datos = DatosArchivo(Mapea(ruta), errores::kAccesoRuta);
    if (!datos) return Renombra(datos.fallo(), Mapea(ruta), ruta);
    return (static_cast<int64_t>(datos.valor().nFileSizeHigh) << 32) | datos.valor().nFileSizeLow;
  }

  Resultado<std::unique_ptr<LectorLineas>> AbreLectura(const QString& ruta) override {
    const QString r = Mapea(ruta);
    if (auto datos = DatosArchivo(r, errores::kAccesoRuta); !datos) return Renombra(datos.fallo(), r, ruta);
    // Sharing reading only: the script is sent as it was read and checked,
    // whoever may change the file.
    HANDLE h = ::CreateFileW(Ancha(r), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FalloUltimo(ruta);
    return CreaLectorLineas(std::make_unique<FuenteManija>(h, ruta), codigo_);
  }

  Estado CreaArchivo(const QString& ruta, const QString& texto) override {
    return Escribe(ruta, UnTrozo(texto), Modo::kCrea);
  }

  Resultado<QString> AgregaArchivo(const QString& ruta, const QString& texto) override {
    return AgregaArchivoPorTrozos(ruta, UnTrozo(texto));
  }

  // A log that LogSeguro refuses sends its entry to a new file beside it.
  // The refusal comes before any piece is taken, so the new file gets them all.
  Resultado<QString> AgregaArchivoPorTrozos(const QString& ruta, const Trozos& trozos) override {
    return AgregaODesvia(ruta, [this, &trozos](const QString& archivo, bool nuevo, bool& rechazado) {
      return Escribe(archivo, trozos, nuevo ? Modo::kNuevo : Modo::kAgrega, &rechazado);
    });
  }

  Estado BorraArchivo(const QString& ruta) override {
    const QString r = Mapea(ruta);
    if (auto datos = DatosArchivo(r, errores::kArchivoNoEncontrado); !datos) return Renombra(datos.fallo(), r, ruta);
    // DeleteFile does not force: a read-only file gives access denied.
    if (!::DeleteFileW(Ancha(r))) return FalloUltimo(ruta);
    return {};
  }

  TipoInterprete Interprete() override { return TipoInterprete::kCmd; }

  QStringList OtrosQuePuedenCambiar(const QString& ruta) override {
    QString r = Mapea(ruta);
    while (r.size() > 3 && (r.endsWith(u'\\') || r.endsWith(u'/'))) r.chop(1);
    Manija h;
    h.h = ::CreateFileW(Ancha(r), READ_CONTROL | FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h.h == INVALID_HANDLE_VALUE) return {};
    return OtrosQuePuedenCambiarDe(h.h);
  }

  // cmd runs a 32-bit program's "System32" from SysWOW64, as this program
  // sees it: the regsvr32 that registers 32-bit components.
  QString Regsvr32() override { return sistema_ + QStringLiteral("\\regsvr32.exe"); }

  // cmd reads a batch in the OEM code page. No best fit: a character that
  // the page lacks must not become a look-alike that names another folder.
  std::optional<QByteArray> CodificaLote(QStringView texto) override {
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

  // /d skips the AutoRun commands and /v:off keeps "!" literal. cmd starts
  // in the system folder, so that the regsvr32 it finds is the system's,
  // and inherits no handle but the NUL ones it is given.
  // The checks of IniciaLote before anything is written: a path that cmd
  // takes, and the system's cmd, found as the run finds it.
  static Resultado<QString> AntesDelLote(const QString& ruta, const QString& completa) {
    if (!RutaSeguraParaCmd(completa)) return errores::Crea(errores::kNombreArchivoIncorrecto, ruta);
    return BuscaInterprete({});
  }

  Estado PruebaLote(const QString& ruta) override {
    const QString completa = QDir::toNativeSeparators(RutaCompleta(Mapea(ruta)));
    if (auto cmd = AntesDelLote(ruta, completa); !cmd) return cmd.fallo();
    if (Estado e = RechazoDelLote(ruta, completa); !e) return e;
    // The new file is made in the folder: the right to add a file is checked
    // against the folder's access list when a handle opens; nothing is written.
    QString carpeta = completa.left(completa.lastIndexOf(u'\\') + 1);
    while (carpeta.size() > 3 && carpeta.endsWith(u'\\')) carpeta.chop(1);
    const HANDLE h = ::CreateFileW(Ancha(carpeta), FILE_ADD_FILE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FalloUltimo(ruta);
    ::CloseHandle(h);
    return {};
  }

  Estado IniciaLote(const QString& ruta, const QByteArray& bytes) override {
    const QString completa = QDir::toNativeSeparators(RutaCompleta(Mapea(ruta)));
    auto cmd = AntesDelLote(ruta, completa);
    if (!cmd) return cmd.fallo();
    const QString interprete = cmd.valor();

    auto escrito = EscribeLoteNuevo(ruta, completa, bytes);
    if (!escrito) return escrito.fallo();
    const IdArchivo id = escrito.valor().first;
    auto v = std::make_unique<Vigilado>();
    v->lote = escrito.valor().second;
    v->ruta = completa.toStdWString();
    v->id = id;

    SECURITY_ATTRIBUTES heredable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Manija nulo;
    nulo.h = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &heredable, OPEN_EXISTING, 0, nullptr);
    if (nulo.h == INVALID_HANDLE_VALUE) {
      const Fallo f = FalloUltimo(QStringLiteral("NUL"));
      v->Borra();
      return f;
    }
    // Only the NUL handle is inherited, whatever else is inheritable here.
    SIZE_T tamano = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &tamano);
    std::vector<char> memoria(tamano);
    auto* lista = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(memoria.data());
    HANDLE heredados[] = {nulo.h};
    if (!::InitializeProcThreadAttributeList(lista, 1, 0, &tamano) ||
        !::UpdateProcThreadAttribute(lista, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, heredados, sizeof heredados,
                                     nullptr, nullptr)) {
      const Fallo f = FalloUltimo(interprete);
      v->Borra();
      return f;
    }
    STARTUPINFOEXW inicio{};
    inicio.StartupInfo.cb = sizeof inicio;
    inicio.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    inicio.StartupInfo.wShowWindow = SW_HIDE;
    inicio.StartupInfo.hStdInput = inicio.StartupInfo.hStdOutput = inicio.StartupInfo.hStdError = nulo.h;
    inicio.lpAttributeList = lista;

    const QString linea = u'"' + interprete + QStringLiteral("\" /d /v:off /c call \"") + completa + u'"';
    std::wstring orden = linea.toStdWString();
    const std::wstring carpeta = sistema_.toStdWString();
    PROCESS_INFORMATION proceso{};
    const BOOL creado = ::CreateProcessW(Ancha(interprete), orden.data(), nullptr, nullptr, TRUE,
                                         CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                                         carpeta.c_str(), &inicio.StartupInfo, &proceso);
    const DWORD codigo = ::GetLastError();
    ::DeleteProcThreadAttributeList(lista);
    if (!creado) {
      v->Borra();
      if (codigo == ERROR_FILE_NOT_FOUND || codigo == ERROR_PATH_NOT_FOUND) return FaltaCmd(interprete);
      return FalloWindows(codigo, interprete);
    }
    ::CloseHandle(proceso.hThread);
    v->proceso = proceso.hProcess;
    if (!::RegisterWaitForSingleObject(&v->espera, v->proceso, AlTerminar, v.get(), INFINITE,
                                       WT_EXECUTEONLYONCE))
      v->espera = nullptr;
    std::lock_guard<std::mutex> l(mutexVigilados_);
    vigilados_.push_back(std::move(v));
    return {};
  }

  QDateTime Ahora() override { return QDateTime::currentDateTime(); }

  QChar SeparadorFecha() override {
    wchar_t separador[8] = {};
    if (::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDATE, separador, 8) < 2) return u'/';
    return QChar(static_cast<char16_t>(separador[0]));
  }

  Resultado<QString> NombreEquipo() override {
    char nombre[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD largo = sizeof nombre;
    if (!::GetComputerNameA(nombre, &largo)) return FalloUltimo({});
    return QString::fromLocal8Bit(nombre, static_cast<qsizetype>(largo));
  }

  QString RutaAnfitrion(const QString& ruta) override {
    const QString completa = RutaCompleta(Mapea(ruta));
    Manija h;
    h.h = ::CreateFileW(Ancha(completa), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h.h != INVALID_HANDLE_VALUE)
      if (const QString real = RutaFinal(h.h); !real.isEmpty()) return real;
    return completa.isEmpty() ? ruta : QDir::toNativeSeparators(completa);
  }

 private:
  static QString RutaCompleta(const QString& ruta) {
    wchar_t completa[MAX_PATH * 4];
    const DWORD n = ::GetFullPathNameW(Ancha(ruta), MAX_PATH * 4, completa, nullptr);
    if (n == 0 || n >= MAX_PATH * 4) return ruta;
    return QString::fromWCharArray(completa, static_cast<qsizetype>(n));
  }

  // A relative name is taken from the current folder, except when that is
  // the system folder: there a 32-bit program's files go to SysWOW64, where
  // nobody looks for them, so they go to this program's folder instead.
  QString Mapea(const QString& ruta) const {
    if (ruta.isEmpty() || !EsRelativa(ruta) || programa_.isEmpty() || !EnCarpetaSistema()) return ruta;
    return programa_ + u'\\' + ruta;
  }

  // A failure about the host path `anfitrion` named by the tool's `ruta`.
  static Fallo Renombra(Fallo f, const QString& anfitrion, const QString& ruta) {
    if (anfitrion != ruta) f.descripcion.replace(anfitrion, ruta);
    return f;
  }

  // What EscribeLoteNuevo refuses on its own at `completa`: a folder, a
  // read-only file. The check-only start asks the same.
  // A folder there (any user may make one in a drive's root) would block
  // every start's registration: the line says what it is.
  static Estado RechazoDelLote(const QString& ruta, const QString& completa) {
    const DWORD atributos = ::GetFileAttributesW(Ancha(completa));
    if (atributos != INVALID_FILE_ATTRIBUTES) {
      if (atributos & FILE_ATTRIBUTE_DIRECTORY)
        return errores::Crea(errores::kAccesoRuta,
                             ruta +
                                 ((atributos & FILE_ATTRIBUTE_REPARSE_POINT)
                                      ? QStringLiteral(" es un enlace a una carpeta, no un archivo")
                                      : QStringLiteral(" es una carpeta, no un archivo")) +
                                 QStringLiteral(": el lote no se puede escribir mientras est\u00e9 ah\u00ed; "
                                                "b\u00f3rrela o mu\u00e9vala a otro lugar"));
      if (atributos & FILE_ATTRIBUTE_READONLY) return errores::Crea(errores::kPermisoDenegado, ruta);
    }
    return {};
  }

  // Writes the batch under a name of its own beside `completa`, made new
  // (CREATE_NEW: never an existing file, never through a link) with an
  // access list of its own, and moves it over `completa`: whatever was
  // there, a link included, is replaced and never written through. A
  // read-only batch is not replaced. Gives the new file's identity, by
  // which it is deleted later, and a handle that shares only reading, so
  // that nobody changes, renames or deletes the file while cmd runs it.
  Resultado<std::pair<IdArchivo, HANDLE>> EscribeLoteNuevo(const QString& ruta, const QString& completa,
                                                           const QByteArray& bytes) {
    if (Estado e = RechazoDelLote(ruta, completa); !e) return e.fallo();
    windows::DescriptorSeguridad descriptor(kSddlLote);
    if (descriptor.Atributos() == nullptr) return FalloUltimo(ruta);
    QString temporal;
    Manija h;
    for (int intento = 0; h.h == INVALID_HANDLE_VALUE && intento < 100; ++intento) {
      temporal = completa + QStringLiteral(".tmp%1-%2").arg(::GetCurrentProcessId()).arg(::GetTickCount64() + intento);
      h.h = ::CreateFileW(Ancha(temporal), GENERIC_WRITE, 0, descriptor.Atributos(), CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h.h == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) return FalloUltimo(ruta);
    }
    if (h.h == INVALID_HANDLE_VALUE) return FalloUltimo(ruta);
    auto borraTemporal = [&](Fallo f) {
      if (h.h != INVALID_HANDLE_VALUE) ::CloseHandle(std::exchange(h.h, INVALID_HANDLE_VALUE));
      ::DeleteFileW(Ancha(temporal));
      return f;
    };
    qsizetype escritos = 0;
    while (escritos < bytes.size()) {
      const DWORD pedido = static_cast<DWORD>(qMin<qsizetype>(bytes.size() - escritos, 1 << 30));
      DWORD n = 0;
      if (!::WriteFile(h.h, bytes.constData() + escritos, pedido, &n, nullptr))
        return borraTemporal(FalloUltimo(ruta));
      escritos += n;
    }
    const auto id = IdDe(h.h);
    if (!id) return borraTemporal(FalloUltimo(ruta));
    // Some file systems report a full disk only when the data is flushed.
    if (!::CloseHandle(std::exchange(h.h, INVALID_HANDLE_VALUE))) return borraTemporal(FalloUltimo(ruta));
    if (!::MoveFileExW(Ancha(temporal), Ancha(completa), MOVEFILE_REPLACE_EXISTING))
      return borraTemporal(FalloUltimo(ruta));
    // Read access only, so cmd, which shares reading, can open it as well.
    Manija lote;
    lote.h = ::CreateFileW(Ancha(completa), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (lote.h == INVALID_HANDLE_VALUE) {
      const Fallo f = FalloUltimo(ruta);
      BorraSiEsElMismo(completa.toStdWString(), *id);
      return f;
    }
    if (IdDe(lote.h) != id) return errores::Crea(errores::kAccesoRuta, ruta);
    return std::pair{*id, std::exchange(lote.h, INVALID_HANDLE_VALUE)};
  }

  // Creates (replacing) or appends, writes the pieces as they come and closes.
  // The folder is never created; a read-only file is not written. An
  // existing file is opened without being changed and written only when
  // LogSeguro accepts it; a missing one is made new, with the folder's
  // protections, never through whatever appears there meanwhile, and
  // removed again when LogSeguro refuses where it landed (`rechazado` then
  // says so). kNuevo makes a file that must not exist yet.
  enum class Modo { kCrea, kAgrega, kNuevo };
  Estado Escribe(const QString& ruta, const Trozos& trozos, Modo modo, bool* rechazado = nullptr) {
    const bool agregar = modo != Modo::kCrea;
    const QString r = Mapea(ruta);
    if (auto datos = Datos(r)) {
      const DWORD atributos = datos.valor().dwFileAttributes;
      if (atributos & FILE_ATTRIBUTE_DIRECTORY) return errores::Crea(errores::kAccesoRuta, ruta);
      // Said here too: an administrator's account (or Wine's root) may
      // otherwise open it for writing.
      if (atributos & FILE_ATTRIBUTE_READONLY) return errores::Crea(errores::kPermisoDenegado, ruta);
    }
    const QString completa = RutaCompleta(r);
    const DWORD acceso = (agregar ? FILE_APPEND_DATA : GENERIC_WRITE) | READ_CONTROL | FILE_READ_ATTRIBUTES;
    Manija h;
    bool nuevo = false;
    for (int intento = 0; h.h == INVALID_HANDLE_VALUE && intento < 3; ++intento) {
      // A link in place of the file is opened itself, never followed.
      if (modo != Modo::kNuevo) {
        h.h = ::CreateFileW(Ancha(completa), acceso, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h.h != INVALID_HANDLE_VALUE) break;
        if (::GetLastError() != ERROR_FILE_NOT_FOUND) return FalloUltimo(ruta);
      }
      h.h = ::CreateFileW(Ancha(completa), acceso | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      if (h.h != INVALID_HANDLE_VALUE) {
        nuevo = true;
        break;
      }
      if (::GetLastError() != ERROR_FILE_EXISTS || modo == Modo::kNuevo) return FalloUltimo(ruta);
    }
    if (h.h == INVALID_HANDLE_VALUE) return FalloUltimo(ruta);
    if (!LogSeguro(h.h, completa)) {
      if (nuevo) {
        FILE_DISPOSITION_INFO borrar{TRUE};
        ::SetFileInformationByHandle(h.h, FileDispositionInfo, &borrar, sizeof borrar);
      }
      if (rechazado != nullptr) *rechazado = true;
      return errores::Crea(errores::kAccesoRuta, ruta);
    }
    if (!agregar && !nuevo && !::SetEndOfFile(h.h)) return FalloUltimo(ruta);
    const Estado escrito = EscribeTrozos(trozos, codigo_, [&](QByteArrayView bytes) -> Estado {
      qsizetype escritos = 0;
      while (escritos < bytes.size()) {
        const DWORD pedido = static_cast<DWORD>(qMin<qsizetype>(bytes.size() - escritos, 1 << 30));
        DWORD n = 0;
        if (!::WriteFile(h.h, bytes.constData() + escritos, pedido, &n, nullptr)) return FalloUltimo(ruta);
        escritos += n;
      }
      return {};
    });
    if (!escrito) return escrito;
    // Some file systems report a full disk only when the data is flushed.
    const HANDLE cerrar = std::exchange(h.h, INVALID_HANDLE_VALUE);
    if (!::CloseHandle(cerrar)) return FalloUltimo(ruta);
    return {};
  }

  QString sistema_;   // cmd's working folder
  QString programa_;  // where relative names go from the system folder
  CodigoPagina codigo_;
  std::mutex mutexVigilados_;
  std::vector<std::unique_ptr<Vigilado>> vigilados_;
};

}  // namespace

// The system's cmd, whatever `interprete` says: the run and the check-only
// start look for it alike.
Resultado<QString> BuscaInterprete(const QStringList&) {
  const QString cmd = CmdDelSistema();
  const DWORD atributos = ::GetFileAttributesW(Ancha(cmd));
  if (atributos == INVALID_FILE_ATTRIBUTES || (atributos & FILE_ATTRIBUTE_DIRECTORY)) return FaltaCmd(cmd);
  return cmd;
}

std::unique_ptr<Entorno> CreaEntornoAnfitrion(const Ajustes& ajustes) {
  return std::make_unique<EntornoWindows>(ajustes);
}

Entorno& Entorno::PorDefecto() {
  static EntornoWindows anfitrion(Ajustes::DelEntorno());
  return anfitrion;
}

}  // namespace zefi
