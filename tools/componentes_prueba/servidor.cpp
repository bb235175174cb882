// The in-process server of the test components: class objects and the
// entry points through which regsvr32 registers and removes them.
#include <windows.h>

#include <olectl.h>

#include <string>

#include "componentes.h"
#include "despacho.h"

namespace zefi::prueba {
namespace {

// Set in DllMain and needed by DllRegisterServer to find this DLL's own path.
HMODULE g_modulo = nullptr;

struct Clase {
  const wchar_t* progId;
  const CLSID* clsid;
};

// Drives class lookup, registration and removal. A new class also needs its factory at the same
// index in g_fabricas.
const Clase kClases[] = {
    {kProgIdLector, &kClsidLector},
    {kProgIdCifrador, &kClsidCifrador},
    {kProgIdEscritor, &kClsidEscritor},
};

// One per class, for the module's life: its references are not counted.
class Fabrica : public IClassFactory {
 public:
  explicit Fabrica(IDispatch* (*crea)()) : crea_(crea) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *ppv = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Constant counts suit a static object that is never deleted. Holding a factory therefore does
  // not raise g_vivos; LockServer does.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* externo, REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (externo != nullptr) return CLASS_E_NOAGGREGATION;
    IDispatch* objeto = crea_();
    if (objeto == nullptr) return E_OUTOFMEMORY;
    // The new object arrives with one reference and a successful QueryInterface adds the caller's.
    // Release then drops the first one, which destroys the object if `riid` was refused.
    const HRESULT hr = objeto->QueryInterface(riid, ppv);
    objeto->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL bloquea) override {
    if (bloquea)
      ++g_vivos;
    else
      --g_vivos;
    return S_OK;
  }

 private:
  IDispatch* (*crea_)();
};

// In the order of kClases.
Fabrica g_fabricas[] = {Fabrica(CreaLectorRegistro), Fabrica(CreaCifrador), Fabrica(CreaEscritorRegistro)};

std::wstring TextoClsid(const CLSID& clsid) {
  // A CLSID in braces takes 38 characters plus the terminating null, so 40 is enough.
  wchar_t texto[40];
  StringFromGUID2(clsid, texto, 40);
  return texto;
}

// Creates the key if it is absent and writes one string value, returning the Win32 code. A null
// `nombre` writes the key's default value.
LONG Escribe(const std::wstring& clave, const wchar_t* nombre, const std::wstring& valor) {
  HKEY llave = nullptr;
  LONG r = RegCreateKeyExW(HKEY_CLASSES_ROOT, clave.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &llave,
                           nullptr);
  if (r != ERROR_SUCCESS) return r;
  // The size is in bytes and includes the terminating null: a two-character value is written as 6
  // bytes.
  r = RegSetValueExW(llave, nombre, 0, REG_SZ, reinterpret_cast<const BYTE*>(valor.c_str()),
                     static_cast<DWORD>((valor.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(llave);
  return r;
}

LONG Borra(const std::wstring& clave) {
  const LONG r = RegDeleteTreeW(HKEY_CLASSES_ROOT, clave.c_str());
  // A key that is already absent counts as removed, so unregistering twice succeeds.
  return r == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : r;
}

}  // namespace
}  // namespace zefi::prueba

using namespace zefi::prueba;

extern "C" BOOL WINAPI DllMain(HINSTANCE instancia, DWORD motivo, LPVOID) {
  if (motivo == DLL_PROCESS_ATTACH) {
    g_modulo = instancia;
    // Nothing here is kept per thread, so the thread attach and detach notifications are turned
    // off.
    DisableThreadLibraryCalls(instancia);
  }
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  // The position found in kClases picks the factory, and its QueryInterface decides whether `riid`
  // is supported.
  for (size_t i = 0; i < std::size(kClases); ++i)
    if (IsEqualCLSID(rclsid, *kClases[i].clsid)) return g_fabricas[i].QueryInterface(riid, ppv);
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return g_vivos == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() {
  wchar_t ruta[MAX_PATH];
  const DWORD largo = GetModuleFileNameW(g_modulo, ruta, MAX_PATH);
  // A path that does not fit is cut short and reported as MAX_PATH, so that length is refused
  // rather than registering a truncated path.
  if (largo == 0 || largo >= MAX_PATH) return SELFREG_E_CLASS;
  for (const Clase& c : kClases) {
    const std::wstring clsid = TextoClsid(*c.clsid);
    const std::wstring claveClsid = L"CLSID\\" + clsid;
    // The entries link the ProgID to the CLSID and back, and the CLSID to this DLL. All six writes
    // run before the results are checked; a failure ends registration at that class, and what was
    // already written stays.
    const LONG fallos[] = {
        Escribe(c.progId, nullptr, c.progId),
        Escribe(std::wstring(c.progId) + L"\\CLSID", nullptr, clsid),
        Escribe(claveClsid, nullptr, c.progId),
        Escribe(claveClsid + L"\\ProgID", nullptr, c.progId),
        Escribe(claveClsid + L"\\InprocServer32", nullptr, std::wstring(ruta, largo)),
        Escribe(claveClsid + L"\\InprocServer32", L"ThreadingModel", L"Apartment"),
    };
    for (LONG r : fallos)
      if (r != ERROR_SUCCESS) return SELFREG_E_CLASS;
  }
  return S_OK;
}

STDAPI DllUnregisterServer() {
  HRESULT hr = S_OK;
  for (const Clase& c : kClases) {
    // A failure is remembered but does not stop the loop, so the remaining keys are still removed.
    if (Borra(c.progId) != ERROR_SUCCESS) hr = SELFREG_E_CLASS;
    if (Borra(L"CLSID\\" + TextoClsid(*c.clsid)) != ERROR_SUCCESS) hr = SELFREG_E_CLASS;
  }
  return hr;
}
