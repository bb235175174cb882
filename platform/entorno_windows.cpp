// The Windows host: paths are the host's own, text goes through the
// configured code page (the system's ANSI code page unless one is set), and
// host errors through FalloWindows into the tool's numbers.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <QDir>
#include <QProcessEnvironment>

#include <cwchar>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ajustes.h"
#include "platform/codigo_pagina.h"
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
// The ODBC driver for SQL Server that every Windows installs.
QString PlantillaOdbcPorDefecto() {
  return QStringLiteral("DRIVER={SQL Server};SERVER={servidor};UID={usuario};PWD={clave}");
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

 private:
  Manija manija_;
  QString ruta_;
};

// The system folder (System32, or SysWOW64 as a 32-bit program sees it
// redirected), without a final "\\".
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

// Deletes `ruta` when it is still the file `id` and not read-only, through
// one handle, so that nothing can take its place between the check and the
// deletion. A link at `ruta` is looked at itself, never followed.
void BorraSiEsElMismo(const std::wstring& ruta, const IdArchivo& id) {
  Manija h;
  h.h = ::CreateFileW(ruta.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h.h == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h.h, &info)) return;
  if (IdArchivo{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow} != id) return;
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) return;
  FILE_DISPOSITION_INFO borrar{TRUE};
  ::SetFileInformationByHandle(h.h, FileDispositionInfo, &borrar, sizeof borrar);
}

// A started batch: the interpreter's process, and the file to delete once
// it has ended while it is still the one written.
struct Vigilado {
  HANDLE proceso = nullptr;
  HANDLE espera = nullptr;
  std::wstring ruta;
  IdArchivo id;
};

void CALLBACK AlTerminar(void* contexto, BOOLEAN) {
  auto* v = static_cast<Vigilado*>(contexto);
  BorraSiEsElMismo(v->ruta, v->id);
}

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
      : interprete_(CmdDelSistema()), sistema_(CarpetaSistema()), codigo_(ajustes.codigoPagina) {}

  // A batch whose interpreter is still running when the program ends is
  // deleted once it ends, waiting a bounded while for it.
  ~EntornoWindows() override {
    for (const auto& v : vigilados_) {
      // Waits for a deletion under way; one not yet begun is not begun.
      if (v->espera != nullptr && ::UnregisterWaitEx(v->espera, INVALID_HANDLE_VALUE) &&
          ::WaitForSingleObject(v->proceso, 0) != WAIT_OBJECT_0 &&
          ::WaitForSingleObject(v->proceso, 60000) == WAIT_OBJECT_0)
        BorraSiEsElMismo(v->ruta, v->id);
      ::CloseHandle(v->proceso);
    }
  }

  bool ExisteArchivo(const QString& ruta) override {
    auto datos = Datos(ruta);
    if (!datos) return false;
    constexpr DWORD kNoNormal = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    return (datos.valor().dwFileAttributes & kNoNormal) == 0;
  }

  Resultado<int64_t> LongitudArchivo(const QString& ruta) override {
    auto datos = DatosArchivo(ruta, errores::kAccesoRuta);
    if (!datos) return datos.fallo();
    return (static_cast<int64_t>(datos.valor().nFileSizeHigh) << 32) | datos.valor().nFileSizeLow;
  }

  Resultado<std::unique_ptr<LectorLineas>> AbreLectura(const QString& ruta) override {
    if (auto datos = DatosArchivo(ruta, errores::kAccesoRuta); !datos) return datos.fallo();
    HANDLE h = ::CreateFileW(Ancha(ruta), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FalloUltimo(ruta);
    return CreaLectorLineas(std::make_unique<FuenteManija>(h, ruta), codigo_);
  }

  Estado CreaArchivo(const QString& ruta, const QString& texto) override {
    return Escribe(ruta, texto, false);
  }

  Estado AgregaArchivo(const QString& ruta, const QString& texto) override {
    return Escribe(ruta, texto, true);
  }

  Estado BorraArchivo(const QString& ruta) override {
    if (auto datos = DatosArchivo(ruta, errores::kArchivoNoEncontrado); !datos) return datos.fallo();
    // DeleteFile does not force: a read-only file gives access denied.
    if (!::DeleteFileW(Ancha(ruta))) return FalloUltimo(ruta);
    return {};
  }

  TipoInterprete Interprete() override { return TipoInterprete::kCmd; }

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
  Estado IniciaLote(const QString& ruta, const QByteArray& bytes) override {
    const QString completa = QDir::toNativeSeparators(RutaCompleta(ruta));
    if (!RutaSeguraParaCmd(completa)) return errores::Crea(errores::kNombreArchivoIncorrecto, ruta);
    const DWORD atributosCmd = ::GetFileAttributesW(Ancha(interprete_));
    if (atributosCmd == INVALID_FILE_ATTRIBUTES || (atributosCmd & FILE_ATTRIBUTE_DIRECTORY)) {
      return errores::Crea(errores::kArchivoNoEncontrado,
                           interprete_ + QStringLiteral(", el int\u00e9rprete de comandos (ComSpec)"));
    }

    auto escrito = EscribeLoteNuevo(ruta, completa, bytes);
    if (!escrito) return escrito.fallo();
    const IdArchivo id = escrito.valor();
    const std::wstring rutaAncha = completa.toStdWString();

    SECURITY_ATTRIBUTES heredable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Manija nulo;
    nulo.h = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &heredable, OPEN_EXISTING, 0, nullptr);
    if (nulo.h == INVALID_HANDLE_VALUE) {
      BorraSiEsElMismo(rutaAncha, id);
      return FalloUltimo(QStringLiteral("NUL"));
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
      BorraSiEsElMismo(rutaAncha, id);
      return FalloUltimo(interprete_);
    }
    STARTUPINFOEXW inicio{};
    inicio.StartupInfo.cb = sizeof inicio;
    inicio.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    inicio.StartupInfo.wShowWindow = SW_HIDE;
    inicio.StartupInfo.hStdInput = inicio.StartupInfo.hStdOutput = inicio.StartupInfo.hStdError = nulo.h;
    inicio.lpAttributeList = lista;

    const QString linea =
        u'"' + interprete_ + QStringLiteral("\" /d /v:off /c call \"") + completa + u'"';
    std::wstring orden = linea.toStdWString();
    const std::wstring carpeta = sistema_.toStdWString();
    PROCESS_INFORMATION proceso{};
    const BOOL creado = ::CreateProcessW(Ancha(interprete_), orden.data(), nullptr, nullptr, TRUE,
                                         CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                                         carpeta.c_str(), &inicio.StartupInfo, &proceso);
    const DWORD codigo = ::GetLastError();
    ::DeleteProcThreadAttributeList(lista);
    if (!creado) {
      BorraSiEsElMismo(rutaAncha, id);
      if (codigo == ERROR_FILE_NOT_FOUND || codigo == ERROR_PATH_NOT_FOUND) {
        return errores::Crea(errores::kArchivoNoEncontrado,
                             interprete_ + QStringLiteral(", el int\u00e9rprete de comandos (ComSpec)"));
      }
      return FalloWindows(codigo, interprete_);
    }
    ::CloseHandle(proceso.hThread);
    auto v = std::make_unique<Vigilado>();
    v->proceso = proceso.hProcess;
    v->ruta = rutaAncha;
    v->id = id;
    if (!::RegisterWaitForSingleObject(&v->espera, v->proceso, AlTerminar, v.get(), INFINITE,
                                       WT_EXECUTEONLYONCE))
      v->espera = nullptr;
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
    const QString completa = RutaCompleta(ruta);
    Manija h;
    h.h = ::CreateFileW(Ancha(completa), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h.h != INVALID_HANDLE_VALUE) {
      wchar_t final[MAX_PATH * 4];
      const DWORD n = ::GetFinalPathNameByHandleW(h.h, final, MAX_PATH * 4, FILE_NAME_NORMALIZED);
      if (n > 0 && n < MAX_PATH * 4) {
        QString real = QString::fromWCharArray(final, static_cast<qsizetype>(n));
        if (real.startsWith(QStringLiteral("\\\\?\\UNC\\")))
          real = QStringLiteral("\\\\") + real.mid(8);
        else if (real.startsWith(QStringLiteral("\\\\?\\")))
          real = real.mid(4);
        return real;
      }
    }
    return completa.isEmpty() ? ruta : QDir::toNativeSeparators(completa);
  }

 private:
  static QString RutaCompleta(const QString& ruta) {
    wchar_t completa[MAX_PATH * 4];
    const DWORD n = ::GetFullPathNameW(Ancha(ruta), MAX_PATH * 4, completa, nullptr);
    if (n == 0 || n >= MAX_PATH * 4) return ruta;
    return QString::fromWCharArray(completa, static_cast<qsizetype>(n));
  }

  // Writes the batch under a name of its own beside `completa`, made new
  // (CREATE_NEW: never an existing file, never through a link), and moves
  // it over `completa`: whatever was there, a link included, is replaced
  // and never written through. A read-only batch is not replaced. Gives
  // the new file's identity, by which it is deleted later.
  Resultado<IdArchivo> EscribeLoteNuevo(const QString& ruta, const QString& completa, const QByteArray& bytes) {
    const DWORD atributos = ::GetFileAttributesW(Ancha(completa));
    if (atributos != INVALID_FILE_ATTRIBUTES) {
      if (atributos & FILE_ATTRIBUTE_DIRECTORY) return errores::Crea(errores::kAccesoRuta, ruta);
      if (atributos & FILE_ATTRIBUTE_READONLY) return errores::Crea(errores::kPermisoDenegado, ruta);
    }
    QString temporal;
    Manija h;
    for (int intento = 0; h.h == INVALID_HANDLE_VALUE && intento < 100; ++intento) {
      temporal = completa + QStringLiteral(".tmp%1-%2").arg(::GetCurrentProcessId()).arg(::GetTickCount64() + intento);
      h.h = ::CreateFileW(Ancha(temporal), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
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
    return *id;
  }

  // Creates (replacing) or appends, writes the text in one go and closes.
  // The folder is never created; a read-only file is not written.
  Estado Escribe(const QString& ruta, const QString& texto, bool agregar) {
    if (auto datos = Datos(ruta)) {
      const DWORD atributos = datos.valor().dwFileAttributes;
      if (atributos & FILE_ATTRIBUTE_DIRECTORY) return errores::Crea(errores::kAccesoRuta, ruta);
      // Said here too: an administrator's account (or Wine's root) may
      // otherwise open it for writing.
      if (atributos & FILE_ATTRIBUTE_READONLY) return errores::Crea(errores::kPermisoDenegado, ruta);
    }
    Manija h;
    h.h = ::CreateFileW(Ancha(ruta), agregar ? FILE_APPEND_DATA : GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                        agregar ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h.h == INVALID_HANDLE_VALUE) return FalloUltimo(ruta);
    const QByteArray bytes = codigo_.Codifica(texto);
    qsizetype escritos = 0;
    while (escritos < bytes.size()) {
      const DWORD pedido = static_cast<DWORD>(qMin<qsizetype>(bytes.size() - escritos, 1 << 30));
      DWORD n = 0;
      if (!::WriteFile(h.h, bytes.constData() + escritos, pedido, &n, nullptr)) return FalloUltimo(ruta);
      escritos += n;
    }
    // Some file systems report a full disk only when the data is flushed.
    const HANDLE cerrar = std::exchange(h.h, INVALID_HANDLE_VALUE);
    if (!::CloseHandle(cerrar)) return FalloUltimo(ruta);
    return {};
  }

  QString interprete_;  // the system's cmd
  QString sistema_;     // its working folder
  CodigoPagina codigo_;
  std::vector<std::unique_ptr<Vigilado>> vigilados_;
};

}  // namespace

std::unique_ptr<Entorno> CreaEntornoAnfitrion(const Ajustes& ajustes) {
  return std::make_unique<EntornoWindows>(ajustes);
}

Entorno& Entorno::PorDefecto() {
  static EntornoWindows anfitrion(Ajustes::DelEntorno());
  return anfitrion;
}

}  // namespace zefi
