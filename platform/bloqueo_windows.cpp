#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <QCryptographicHash>
#include <QThread>

#include <chrono>
#include <string>
#include <utility>

#include "platform/bloqueo.h"
#include "platform/comun_windows.h"
#include "platform/errores.h"

namespace zefi::bloqueo {
namespace {

constexpr auto kEsperaBreve = std::chrono::milliseconds(300);
constexpr auto kPaso = std::chrono::milliseconds(10);

constexpr wchar_t kAlias[] = L"ActualizaZEFI2_9_6_1";

// A private namespace bounded by Administrators: only a process whose token
// holds that group enabled (an elevated administrator, SYSTEM) can make or
// open it, so no ordinary user can take the lock's names first. Its
// functions are looked up at run time, and the boundary is made once: a
// system that lacks them, or where they do nothing (Wine 8 makes no
// boundary and raises on AddSIDToBoundaryDescriptor, which is therefore
// called only once a boundary exists), keeps the Global\ names with their
// access list and owner check.
struct Espacio {
  decltype(&::CreatePrivateNamespaceW) crea = nullptr;
  decltype(&::OpenPrivateNamespaceW) abre = nullptr;
  decltype(&::ClosePrivateNamespace) cierra = nullptr;
  HANDLE limite = nullptr;  // the boundary; none: the Global\ names
};

template <class F>
F Funcion(HMODULE modulo, const char* nombre) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(modulo, nombre)));
}

const Espacio& ElEspacio() {
  static const Espacio espacio = [] {
    Espacio e;
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    const auto creaLimite =
        Funcion<decltype(&::CreateBoundaryDescriptorW)>(kernel, "CreateBoundaryDescriptorW");
    const auto agregaSid =
        Funcion<decltype(&::AddSIDToBoundaryDescriptor)>(kernel, "AddSIDToBoundaryDescriptor");
    const auto borraLimite =
        Funcion<decltype(&::DeleteBoundaryDescriptor)>(kernel, "DeleteBoundaryDescriptor");
    e.crea = Funcion<decltype(&::CreatePrivateNamespaceW)>(kernel, "CreatePrivateNamespaceW");
    e.abre = Funcion<decltype(&::OpenPrivateNamespaceW)>(kernel, "OpenPrivateNamespaceW");
    e.cierra = Funcion<decltype(&::ClosePrivateNamespace)>(kernel, "ClosePrivateNamespace");
    if (creaLimite == nullptr || agregaSid == nullptr || borraLimite == nullptr || e.crea == nullptr ||
        e.abre == nullptr || e.cierra == nullptr)
      return e;
    HANDLE limite = creaLimite(kAlias, 0);
    if (limite == nullptr) return e;
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD largo = sizeof sid;
    if (!::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &largo) ||
        !agregaSid(&limite, sid)) {
      borraLimite(limite);
      return e;
    }
    e.limite = limite;  // kept for the life of the process
    return e;
  }();
  return espacio;
}

// The installation is the key that the system's components read, in the
// 32-bit view: one per machine.
QString NombreMutex() {
  const QByteArray clave = QByteArrayLiteral("hkey_local_machine\\software\\zefi");
  return (ElEspacio().limite != nullptr ? QString::fromWCharArray(kAlias) : QStringLiteral("Global")) +
         QStringLiteral("\\ActualizaZEFI2_9_6_1-") +
         QString::fromLatin1(QCryptographicHash::hash(clave, QCryptographicHash::Sha256).toHex().left(16));
}
QString NombreSeccion() { return NombreMutex() + QStringLiteral("-proceso"); }

std::wstring Ancho(const QString& s) { return s.toStdWString(); }

// The namespace, open while it lives; empty (and nothing to close) with the
// Global\ names.
class EspacioAbierto {
 public:
  EspacioAbierto() = default;
  explicit EspacioAbierto(HANDLE h) : h_(h) {}
  EspacioAbierto(EspacioAbierto&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  EspacioAbierto& operator=(EspacioAbierto&&) = delete;
  ~EspacioAbierto() {
    // Not destroyed: another run may have it open too, and it goes with
    // the last handle.
    if (h_ != nullptr) ElEspacio().cierra(h_, 0);
  }

 private:
  HANDLE h_ = nullptr;
};

Fallo FalloWin(DWORD codigo, const QString& que) {
  wchar_t* texto = nullptr;
  ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, codigo, 0, reinterpret_cast<wchar_t*>(&texto), 0, nullptr);
  QString descripcion = texto != nullptr ? QString::fromWCharArray(texto).trimmed() : QString::number(codigo);
  if (texto != nullptr) ::LocalFree(texto);
  return Fallo{errores::kPermisoDenegado,
               QStringLiteral("no se puede tomar el bloqueo de la instalaci\u00f3n (") + que + QStringLiteral("): ") +
                   descripcion};
}

// Administrators and SYSTEM, full access; nobody else. Any user may make
// an object of a Global\ name first: one made here lets nobody else change
// it, and one found is trusted only for its owner (DuenoAjeno).
constexpr wchar_t kSoloAdministracion[] = L"D:P(A;;GA;;;BA)(A;;GA;;;SY)";

// The namespace made, or the one that another run made opened; with
// `soloAbre`, only opened, and `falta` says when it does not exist (no run
// holds the lock). A run that closes it meanwhile lets it be made again.
Resultado<EspacioAbierto> AbreEspacio(bool soloAbre, bool* falta = nullptr) {
  const Espacio& e = ElEspacio();
  if (e.limite == nullptr) return EspacioAbierto();
  const QString que = QStringLiteral("espacio privado ") + QString::fromWCharArray(kAlias);
  DWORD codigo = ERROR_PATH_NOT_FOUND;
  for (int intento = 0; intento < 5; ++intento) {
    if (!soloAbre) {
      windows::DescriptorSeguridad descriptor(kSoloAdministracion);
      if (const HANDLE h = e.crea(descriptor.Atributos(), e.limite, kAlias)) return EspacioAbierto(h);
      if (const DWORD hecho = ::GetLastError(); hecho != ERROR_ALREADY_EXISTS) return FalloWin(hecho, que);
    }
    if (const HANDLE h = e.abre(e.limite, kAlias)) return EspacioAbierto(h);
    codigo = ::GetLastError();
    const bool noEsta =
        codigo == ERROR_PATH_NOT_FOUND || codigo == ERROR_FILE_NOT_FOUND || codigo == ERROR_NOT_FOUND;
    if (!noEsta) break;
    if (soloAbre) {
      if (falta != nullptr) *falta = true;
      return EspacioAbierto();
    }
  }
  return FalloWin(codigo, que);
}

// The account's name as the system gives it ("EQUIPO\\usuario"), or the SID.
QString NombreDe(PSID sid) {
  wchar_t nombre[256];
  wchar_t dominio[256];
  DWORD largoNombre = 256;
  DWORD largoDominio = 256;
  SID_NAME_USE uso;
  if (::LookupAccountSidW(nullptr, sid, nombre, &largoNombre, dominio, &largoDominio, &uso))
    return largoDominio > 0 ? QString::fromWCharArray(dominio) + u'\\' + QString::fromWCharArray(nombre)
                            : QString::fromWCharArray(nombre);
  return windows::TextoSid(sid);
}

// Whether the object `h` (opened with READ_CONTROL) was made by someone
// other than Administrators, SYSTEM or this program's user: their name then
// ("" when the owner cannot be read).
std::optional<QString> DuenoAjeno(HANDLE h) {
  PSID dueno = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(h, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &dueno, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
    return QString();
  std::optional<QString> ajeno;
  if (!::IsWellKnownSid(dueno, WinBuiltinAdministratorsSid) && !::IsWellKnownSid(dueno, WinLocalSystemSid) &&
      !windows::EsUsuarioActual(dueno))
    ajeno = NombreDe(dueno);
  ::LocalFree(descriptor);
  return ajeno;
}

// Who made the mutex that holds the lock's name, when another user did:
// its access list keeps administration out, or its owner is theirs.
std::optional<QString> MutexAjeno(const std::wstring& nombre) {
  const HANDLE mutex = ::OpenMutexW(READ_CONTROL, FALSE, nombre.c_str());
  if (mutex == nullptr) return QString();
  const std::optional<QString> ajeno = DuenoAjeno(mutex);
  ::CloseHandle(mutex);
  return ajeno.value_or(QString());
}

// The holder's process number, when that process still runs and the
// section is one a run made.
std::optional<int64_t> ProcesoDe() {
  const HANDLE seccion =
      ::OpenFileMappingW(FILE_MAP_READ | READ_CONTROL, FALSE, Ancho(NombreSeccion()).c_str());
  if (seccion == nullptr) return std::nullopt;
  if (DuenoAjeno(seccion)) {
    ::CloseHandle(seccion);
    return std::nullopt;
  }
  DWORD pid = 0;
  if (const void* vista = ::MapViewOfFile(seccion, FILE_MAP_READ, 0, 0, sizeof pid)) {
    pid = *static_cast<const volatile DWORD*>(vista);
    ::UnmapViewOfFile(vista);
  }
  ::CloseHandle(seccion);
  if (pid == 0) return std::nullopt;
  const HANDLE proceso = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (proceso == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED ? std::optional<int64_t>(pid) : std::nullopt;
  DWORD codigo = 0;
  const bool vive = ::GetExitCodeProcess(proceso, &codigo) && codigo == STILL_ACTIVE;
  ::CloseHandle(proceso);
  return vive ? std::optional<int64_t>(pid) : std::nullopt;
}

class CerrojoWindows : public Cerrojo {
 public:
  CerrojoWindows(EspacioAbierto espacio, HANDLE mutex, HANDLE seccion)
      : espacio_(std::move(espacio)), mutex_(mutex), seccion_(seccion) {}
  ~CerrojoWindows() override {
    if (seccion_ != nullptr) ::CloseHandle(seccion_);
    // Released by the thread that took it, the program's.
    ::ReleaseMutex(mutex_);
    ::CloseHandle(mutex_);
  }

 private:
  EspacioAbierto espacio_;  // closed last
  HANDLE mutex_;
  HANDLE seccion_;
};

// The holder's number in a section that lives as long as the lock. One that
// another user made first is left alone: nothing is written into it.
HANDLE AnotaProceso() {
  windows::DescriptorSeguridad descriptor(kSoloAdministracion);
  const HANDLE seccion = ::CreateFileMappingW(INVALID_HANDLE_VALUE, descriptor.Atributos(), PAGE_READWRITE, 0,
                                              4096, Ancho(NombreSeccion()).c_str());
  if (seccion == nullptr) return nullptr;
  if (::GetLastError() == ERROR_ALREADY_EXISTS && DuenoAjeno(seccion)) {
    ::CloseHandle(seccion);
    return nullptr;
  }
  if (void* vista = ::MapViewOfFile(seccion, FILE_MAP_WRITE, 0, 0, sizeof(DWORD))) {
    *static_cast<volatile DWORD*>(vista) = ::GetCurrentProcessId();
    ::UnmapViewOfFile(vista);
  }
  return seccion;
}

}  // namespace

Toma TomaInstalacion(const Ajustes&) {
  Resultado<EspacioAbierto> espacio = AbreEspacio(false);
  if (!espacio) return espacio.fallo();
  const std::wstring nombre = Ancho(NombreMutex());
  const auto limite = std::chrono::steady_clock::now() + kEsperaBreve;
  windows::DescriptorSeguridad descriptor(kSoloAdministracion);
  for (;;) {
    const HANDLE mutex = ::CreateMutexW(descriptor.Atributos(), FALSE, nombre.c_str());
    if (mutex == nullptr) {
      const DWORD codigo = ::GetLastError();
      // An existing mutex whose access list keeps administration out: no
      // run made it.
      if (codigo == ERROR_ACCESS_DENIED) return Ocupado{std::nullopt, MutexAjeno(nombre)};
      return FalloWin(codigo, NombreMutex());
    }
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
      if (std::optional<QString> ajeno = DuenoAjeno(mutex)) {
        ::CloseHandle(mutex);
        return Ocupado{std::nullopt, ajeno};
      }
    }
    const DWORD espera = ::WaitForSingleObject(mutex, 0);
    // An abandoned mutex: its holder ended without letting go; it is ours now.
    if (espera == WAIT_OBJECT_0 || espera == WAIT_ABANDONED)
      return std::unique_ptr<Cerrojo>(
          std::make_unique<CerrojoWindows>(std::move(espacio).valor(), mutex, AnotaProceso()));
    ::CloseHandle(mutex);
    if (espera != WAIT_TIMEOUT) return FalloWin(::GetLastError(), NombreMutex());
    if (std::chrono::steady_clock::now() >= limite) return Ocupado{ProcesoDe()};
    QThread::msleep(static_cast<unsigned long>(kPaso.count()));
  }
}

Vistazo EnCurso(const Ajustes&) {
  bool falta = false;
  const Resultado<EspacioAbierto> espacio = AbreEspacio(true, &falta);
  if (!espacio) return espacio.fallo();
  if (falta) return Libre{};
  const std::wstring nombre = Ancho(NombreMutex());
  const HANDLE mutex = ::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE | READ_CONTROL, FALSE, nombre.c_str());
  if (mutex == nullptr) {
    if (::GetLastError() == ERROR_ACCESS_DENIED) return Ocupado{std::nullopt, MutexAjeno(nombre)};
    return Libre{};
  }
  if (std::optional<QString> ajeno = DuenoAjeno(mutex)) {
    ::CloseHandle(mutex);
    return Ocupado{std::nullopt, ajeno};
  }
  Vistazo r = Libre{};
  const DWORD espera = ::WaitForSingleObject(mutex, 0);
  if (espera == WAIT_TIMEOUT) r = Ocupado{ProcesoDe()};
  else if (espera == WAIT_OBJECT_0 || espera == WAIT_ABANDONED) ::ReleaseMutex(mutex);
  ::CloseHandle(mutex);
  return r;
}

QString Donde(const Ajustes&) { return NombreMutex(); }

}  // namespace zefi::bloqueo
