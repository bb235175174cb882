// The Windows host's batch: written beside its name with an access list of
// its own and moved over it, run by the system's cmd, watched until it ends
// and then deleted.
#include "platform/entorno_windows.h"

#include <QDir>
#include <QProcessEnvironment>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/comun_windows.h"
#include "platform/entorno_anfitrion.h"
#include "platform/errores.h"

namespace zefi {

namespace windows {

namespace {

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

}  // namespace

void Vigilado::Borra() {
  if (lote != INVALID_HANDLE_VALUE) ::CloseHandle(std::exchange(lote, INVALID_HANDLE_VALUE));
  if (BorraSiEsElMismo(ruta, id)) hecho = true;
}

// A deletion that the wait's callback did not do (cancelled before it
// began, or refused) is done here; an interpreter still running at the
// bound is ended first.
void EntornoWindows::EsperaLotes(std::chrono::milliseconds limite) {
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

// /d skips the AutoRun commands and /v:off keeps "!" literal. cmd starts
// in the system folder, so that the regsvr32 it finds is the system's,
// and inherits no handle but the NUL ones it is given.
// The checks of IniciaLote before anything is written: a path that cmd
// takes, and the system's cmd, found as the run finds it.
Resultado<QString> EntornoWindows::AntesDelLote(const QString& ruta, const QString& completa) {
  if (!RutaSeguraParaCmd(completa)) return errores::Crea(errores::kNombreArchivoIncorrecto, ruta);
  return BuscaInterprete({});
}

Estado EntornoWindows::PruebaLote(const QString& ruta) {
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

Estado EntornoWindows::IniciaLote(const QString& ruta, const QByteArray& bytes) {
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

// What EscribeLoteNuevo refuses on its own at `completa`: a folder, a
// read-only file. The check-only start asks the same.
// A folder there (any user may make one in a drive's root) would block
// every start's registration: the line says what it is.
Estado EntornoWindows::RechazoDelLote(const QString& ruta, const QString& completa) {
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
Resultado<std::pair<IdArchivo, HANDLE>> EntornoWindows::EscribeLoteNuevo(const QString& ruta,
                                                                         const QString& completa,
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

}  // namespace windows

// The system's cmd, whatever `interprete` says: the run and the check-only
// start look for it alike.
Resultado<QString> BuscaInterprete(const QStringList&) {
  const QString cmd = windows::CmdDelSistema();
  const DWORD atributos = ::GetFileAttributesW(windows::Ancha(cmd));
  if (atributos == INVALID_FILE_ATTRIBUTES || (atributos & FILE_ATTRIBUTE_DIRECTORY)) return windows::FaltaCmd(cmd);
  return cmd;
}

}  // namespace zefi
