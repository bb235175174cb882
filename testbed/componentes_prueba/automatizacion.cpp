/*
 * Gives the test components their type descriptions and their COM error reports. TipoDe looks an
 * interface up in the type library embedded in this module's own file, which Biblioteca loads on
 * first use and then shares among all callers and threads. Lanza puts a message in the thread's
 * error information and hands the code back, so a member can raise and return in one statement.
 * LanzaSistema turns a Win32 code into text and an HRESULT, then goes through Lanza.
 */
#include "automatizacion.h"

#include <mutex>

namespace zefi::prueba {

std::atomic<long> g_vivos{0};

namespace {

// This module's type library, loaded once and kept for the process's life.
HRESULT Biblioteca(ITypeLib** biblioteca) {
  static std::once_flag una;
  static ITypeLib* cargada = nullptr;
  static HRESULT resultado = E_FAIL;
  // The lambda returns normally even on failure, so a failed load is remembered too, and later
  // calls get the same HRESULT without another try.
  std::call_once(una, [] {
    HMODULE modulo = nullptr;
    wchar_t ruta[MAX_PATH];
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&Biblioteca), &modulo)) {
      resultado = HRESULT_FROM_WIN32(GetLastError());
      return;
    }
    const DWORD largo = GetModuleFileNameW(modulo, ruta, MAX_PATH);
    // A path cut short comes back as exactly MAX_PATH, hence the >= test.
    if (largo == 0 || largo >= MAX_PATH) {
      resultado = E_FAIL;
      return;
    }
    resultado = LoadTypeLibEx(ruta, REGKIND_NONE, &cargada);
  });
  *biblioteca = cargada;
  return resultado;
}

}  // namespace

HRESULT TipoDe(const IID& iid, ITypeInfo** tipo) {
  ITypeLib* biblioteca = nullptr;
  const HRESULT hr = Biblioteca(&biblioteca);
  return FAILED(hr) ? hr : biblioteca->GetTypeInfoOfGuid(iid, tipo);
}

HRESULT Lanza(HRESULT scode, const std::wstring& descripcion, const wchar_t* fuente) {
  ICreateErrorInfo* crea = nullptr;
  if (SUCCEEDED(CreateErrorInfo(&crea))) {
    crea->SetSource(const_cast<LPOLESTR>(fuente));
    crea->SetDescription(const_cast<LPOLESTR>(descripcion.c_str()));
    IErrorInfo* error = nullptr;
    if (SUCCEEDED(crea->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&error)))) {
      SetErrorInfo(0, error);
      error->Release();
    }
    crea->Release();
  }
  return scode;
}

HRESULT LanzaSistema(LONG codigo, const wchar_t* fuente) {
  wchar_t* texto = nullptr;
  const DWORD largo = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(codigo), 0, reinterpret_cast<wchar_t*>(&texto), 0, nullptr);
  std::wstring descripcion = largo > 0 ? std::wstring(texto, largo) : L"Error del registro";
  if (texto != nullptr) LocalFree(texto);
  while (!descripcion.empty() && (descripcion.back() == L'\n' || descripcion.back() == L'\r'))
    descripcion.pop_back();
  // For example, code 5 becomes 0x80070005.
  return Lanza(HRESULT_FROM_WIN32(static_cast<DWORD>(codigo)), descripcion, fuente);
}

}  // namespace zefi::prueba
