#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <QCryptographicHash>
#include <QThread>

#include <chrono>
#include <string>

#include "platform/bloqueo.h"
#include "platform/comun_windows.h"
#include "platform/errores.h"

namespace zefi::bloqueo {
namespace {

constexpr auto kEsperaBreve = std::chrono::milliseconds(300);
constexpr auto kPaso = std::chrono::milliseconds(10);

// The installation is the key that the system's components read, in the
// 32-bit view: one per machine.
QString NombreMutex() {
  const QByteArray clave = QByteArrayLiteral("hkey_local_machine\\software\\zefi");
  return QStringLiteral("Global\\ActualizaZEFI2_9_6_1-") +
         QString::fromLatin1(QCryptographicHash::hash(clave, QCryptographicHash::Sha256).toHex().left(16));
}
QString NombreSeccion() { return NombreMutex() + QStringLiteral("-proceso"); }

std::wstring Ancho(const QString& s) { return s.toStdWString(); }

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
  CerrojoWindows(HANDLE mutex, HANDLE seccion) : mutex_(mutex), seccion_(seccion) {}
  ~CerrojoWindows() override {
    if (seccion_ != nullptr) ::CloseHandle(seccion_);
    // Released by the thread that took it, the program's.
    ::ReleaseMutex(mutex_);
    ::CloseHandle(mutex_);
  }

 private:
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
      return std::unique_ptr<Cerrojo>(std::make_unique<CerrojoWindows>(mutex, AnotaProceso()));
    ::CloseHandle(mutex);
    if (espera != WAIT_TIMEOUT) return FalloWin(::GetLastError(), NombreMutex());
    if (std::chrono::steady_clock::now() >= limite) return Ocupado{ProcesoDe()};
    QThread::msleep(static_cast<unsigned long>(kPaso.count()));
  }
}

Vistazo EnCurso(const Ajustes&) {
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
