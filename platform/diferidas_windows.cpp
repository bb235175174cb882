#include "platform/diferidas_windows.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/comun_windows.h"
#include "platform/errores.h"

namespace zefi::diferidas {
namespace {

std::vector<const ImgDelayDescr*>& Descriptores() {
  static std::vector<const ImgDelayDescr*> d;
  return d;
}

std::function<int(const Fallo&)>& Final() {
  static std::function<int(const Fallo&)> f;
  return f;
}

// The descriptors' addresses are relative to the program's image.
const char* EnImagen(DWORD rva) { return reinterpret_cast<const char*>(::GetModuleHandleW(nullptr)) + rva; }

std::wstring Ancho(const char* texto) { return std::wstring(texto, texto + std::strlen(texto)); }

Fallo FalloCarga(const char* dll, DWORD codigo) {
  Fallo f = errores::Crea(errores::kErrorCargaDll, QString::fromLatin1(dll));
  f.causa = windows::TextoError(codigo);
  return f;
}

Fallo FalloFuncion(const char* dll, const QString& funcion, DWORD codigo) {
  Fallo f =
      errores::Crea(errores::kPuntoEntradaDll, funcion + QStringLiteral(" en ") + QString::fromLatin1(dll));
  f.causa = windows::TextoError(codigo);
  return f;
}

QString NombreFuncion(bool porNombre, LPCSTR nombre, DWORD ordinal) {
  return porNombre ? QString::fromLatin1(nombre) : QStringLiteral("#%1").arg(ordinal);
}

// Ends the process: the call that needed the DLL cannot go on. A second
// thread that gets here waits for the first to end it; `final` meeting a
// missing DLL itself ends it at once.
[[noreturn]] void Termina(const Fallo& fallo) {
  static std::atomic<DWORD> hilo{0};
  DWORD ninguno = 0;
  if (!hilo.compare_exchange_strong(ninguno, ::GetCurrentThreadId())) {
    if (ninguno == ::GetCurrentThreadId()) ::TerminateProcess(::GetCurrentProcess(), kSalidaFalta);
    for (;;) ::Sleep(INFINITE);
  }
  const int salida = Final() ? Final()(fallo) : kSalidaFalta;
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(salida));
  for (;;) ::Sleep(INFINITE);
}

// The helper would look for the DLL by its bare name, the program's folder
// first; it is loaded here from the system folder instead, and a DLL
// missing there is not looked for anywhere else.
FARPROC WINAPI Notifica(unsigned motivo, PDelayLoadInfo info) {
  if (motivo != dliNotePreLoadLibrary) return nullptr;
  const HMODULE m = ::LoadLibraryExW(Ancho(info->szDll).c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (m == nullptr) Termina(FalloCarga(info->szDll, ::GetLastError()));
  return reinterpret_cast<FARPROC>(m);
}

FARPROC WINAPI Falla(unsigned motivo, PDelayLoadInfo info) {
  if (motivo == dliFailLoadLib) Termina(FalloCarga(info->szDll, info->dwLastError));
  Termina(FalloFuncion(info->szDll,
                       NombreFuncion(info->dlp.fImportByName, info->dlp.szProcName, info->dlp.dwOrdinal),
                       info->dwLastError));
}

}  // namespace

bool Conoce(std::initializer_list<const ImgDelayDescr*> descriptores) {
  Descriptores().assign(descriptores.begin(), descriptores.end());
  return true;
}

Estado Asegura(const char* dll) {
  const HMODULE m = ::LoadLibraryExW(Ancho(dll).c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (m == nullptr) return FalloCarga(dll, ::GetLastError());
  for (const ImgDelayDescr* d : Descriptores()) {
    if (::lstrcmpiA(EnImagen(d->rvaDLLName), dll) != 0) continue;
    for (auto* n = reinterpret_cast<const IMAGE_THUNK_DATA*>(EnImagen(d->rvaINT)); n->u1.AddressOfData != 0;
         ++n) {
      const bool porNombre = !IMAGE_SNAP_BY_ORDINAL(n->u1.Ordinal);
      const LPCSTR nombre = porNombre ? reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(
                                            EnImagen(static_cast<DWORD>(n->u1.AddressOfData)))
                                            ->Name
                                      : MAKEINTRESOURCEA(IMAGE_ORDINAL(n->u1.Ordinal));
      if (::GetProcAddress(m, nombre) == nullptr)
        return FalloFuncion(dll, NombreFuncion(porNombre, nombre, IMAGE_ORDINAL(n->u1.Ordinal)),
                            ::GetLastError());
    }
  }
  return {};
}

void AlFaltar(std::function<int(const Fallo&)> final) { Final() = std::move(final); }

}  // namespace zefi::diferidas

// MinGW's delay-load helper reads these; defined here, they are set before
// any code of the program runs.
extern "C" {
PfnDliHook __pfnDliNotifyHook2 = zefi::diferidas::Notifica;
PfnDliHook __pfnDliFailureHook2 = zefi::diferidas::Falla;
}
