// The in-process server of the test components: class objects and the
// entry points through which regsvr32 registers and removes them.
#include <windows.h>

#include <olectl.h>

#include <initguid.h>

#include <string>

#include "automatizacion.h"
#include "componentes.h"
#include "componentes_idl.h"

namespace zefi::prueba {
namespace {

// Serves the test classes to COM from this DLL and writes or removes their registry entries. Two
// tables drive it: kClases says how each class is registered, and g_servidas says which ones this
// module can really create. A client's request goes from DllGetClassObject to a Fabrica, whose
// CreateInstance calls the class's creation function. Registration needs the module handle that
// DllMain saves at load, since the server path is read from it.
HMODULE g_modulo = nullptr;

// How a class is registered: as a working in-process server, with a
// server file that does not exist, or only in the 64-bit registry view.
enum class Forma { kServidor, kSinModulo, kSolo64 };

struct Clase {
  const wchar_t* progId;
  const CLSID* clsid;
  Forma forma;
};

// Registration and removal both walk this table, so a class added here gets both. One that must
// also be created needs an entry in g_servidas.
const Clase kClases[] = {
    {kProgIdLector, &CLSID_cls_Registry, Forma::kServidor},
    {kProgIdCifrador, &CLSID_CCrypto, Forma::kServidor},
    {kProgIdEscritor, &CLSID_clsRegistry, Forma::kServidor},
    {kProgIdVariantes, &CLSID_Variantes, Forma::kServidor},
    {kProgIdSinDespacho, &kClsidSinDespacho, Forma::kServidor},
    {kProgIdDenegado, &kClsidDenegado, Forma::kServidor},
    {kProgIdSinModulo, &kClsidSinModulo, Forma::kSinModulo},
    {kProgIdSolo64, &kClsidSolo64, Forma::kSolo64},
};

// One per class, for the module's life: its references are not counted.
class Fabrica : public IClassFactory {
 public:
  explicit Fabrica(IUnknown* (*crea)()) : crea_(crea) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *ppv = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Fixed nonzero answers: the object lives in g_servidas and must not be deleted by a Release.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* externo, REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (externo != nullptr) return CLASS_E_NOAGGREGATION;
    IUnknown* objeto = crea_();
    if (objeto == nullptr) return E_OUTOFMEMORY;
    // The object starts with one reference and QueryInterface adds the caller's, so the Release
    // below leaves 1. If the interface is missing, the same Release takes the count from 1 to 0
    // and frees the object.
    const HRESULT hr = objeto->QueryInterface(riid, ppv);
    objeto->Release();
    return hr;
  }
  // Shares g_vivos with the live objects, so a lock keeps DllCanUnloadNow at S_FALSE even when no
  // object exists.
  HRESULT STDMETHODCALLTYPE LockServer(BOOL bloquea) override {
    if (bloquea)
      ++g_vivos;
    else
      --g_vivos;
    return S_OK;
  }

 private:
  IUnknown* (*crea_)();
};

// The class objects of the classes that this module serves.
struct Servida {
  const CLSID* clsid;
  Fabrica fabrica;
};
Servida g_servidas[] = {
    {&CLSID_cls_Registry, Fabrica(CreaLectorRegistro)},  {&CLSID_CCrypto, Fabrica(CreaCifrador)},
    {&CLSID_clsRegistry, Fabrica(CreaEscritorRegistro)}, {&CLSID_Variantes, Fabrica(CreaVariantes)},
    {&kClsidSinDespacho, Fabrica(CreaSinDespacho)},
};

std::wstring TextoClsid(const CLSID& clsid) {
  // The text takes 38 characters (32 digits, 4 hyphens, 2 braces) and a terminator, 39 in all.
  wchar_t texto[40];
  StringFromGUID2(clsid, texto, 40);
  return texto;
}

const wchar_t kClases64[] = L"Software\\Classes\\";

// A value under HKEY_CLASSES_ROOT, or under the 64-bit view's classes.
LONG Escribe(const std::wstring& clave, const wchar_t* nombre, const std::wstring& valor,
             bool vista64 = false) {
  HKEY llave = nullptr;
  LONG r = vista64 ? RegCreateKeyExW(HKEY_LOCAL_MACHINE, (kClases64 + clave).c_str(), 0, nullptr, 0,
                                     KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &llave, nullptr)
                   : RegCreateKeyExW(HKEY_CLASSES_ROOT, clave.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                     &llave, nullptr);
  if (r != ERROR_SUCCESS) return r;
  // REG_SZ data is measured in bytes with its terminator: "Apartment" gives (9 + 1) * 2 = 20. A
  // null nombre sets the key's default value.
  r = RegSetValueExW(llave, nombre, 0, REG_SZ, reinterpret_cast<const BYTE*>(valor.c_str()),
                     static_cast<DWORD>((valor.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(llave);
  return r;
}

LONG Borra(const std::wstring& clave, bool vista64 = false) {
  LONG r = ERROR_SUCCESS;
  if (!vista64) {
    r = RegDeleteTreeW(HKEY_CLASSES_ROOT, clave.c_str());
  } else {
    HKEY clases = nullptr;
    r = RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes", 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &clases);
    if (r == ERROR_SUCCESS) {
      r = RegDeleteTreeW(clases, clave.c_str());
      RegCloseKey(clases);
    }
  }
  // A key that is already gone counts as removed, so unregistering can be repeated or can follow a
  // partial registration.
  return r == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : r;
}

}  // namespace
}  // namespace zefi::prueba

using namespace zefi::prueba;

extern "C" BOOL WINAPI DllMain(HINSTANCE instancia, DWORD motivo, LPVOID) {
  if (motivo == DLL_PROCESS_ATTACH) {
    g_modulo = instancia;
    DisableThreadLibraryCalls(instancia);
  }
  return TRUE;
}

#ifdef ZEFI_CON_DEPENDENCIAS
// Imported, so the loader loads both DLLs with this one.
extern "C" int Dependencia_junto();
extern "C" int Dependencia_path();
#endif

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
#ifdef ZEFI_CON_DEPENDENCIAS
  // Each function answers 1, so the sum is 2 only when both imports work.
  if (Dependencia_junto() + Dependencia_path() != 2) return E_UNEXPECTED;
#endif
  // Refused before the table is searched, so the caller sees access denied and not an unavailable
  // class.
  if (IsEqualCLSID(rclsid, kClsidDenegado)) return E_ACCESSDENIED;
  for (Servida& s : g_servidas)
    if (IsEqualCLSID(rclsid, *s.clsid)) return s.fabrica.QueryInterface(riid, ppv);
  return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return g_vivos == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() {
  wchar_t ruta[MAX_PATH];
  const DWORD largo = GetModuleFileNameW(g_modulo, ruta, MAX_PATH);
  // A result equal to the buffer size means the path was cut, and a cut path must not be
  // registered.
  if (largo == 0 || largo >= MAX_PATH) return SELFREG_E_CLASS;
  std::wstring servidor(ruta, largo);
  // Keeps the folder with its final backslash: "C:\t\a.dll" gives "C:\t\no-existe.dll".
  std::wstring ausente = servidor.substr(0, servidor.find_last_of(L'\\') + 1) + L"no-existe.dll";
  for (const Clase& c : kClases) {
    const std::wstring clsid = TextoClsid(*c.clsid);
    const std::wstring claveClsid = L"CLSID\\" + clsid;
    // Only the CLSID keys go to the 64-bit view. The ProgID is written in the ordinary one, so the
    // name still resolves to its identifier there.
    const bool vista64 = c.forma == Forma::kSolo64;
    const LONG fallos[] = {
        Escribe(c.progId, nullptr, c.progId),
        Escribe(std::wstring(c.progId) + L"\\CLSID", nullptr, clsid),
        Escribe(claveClsid, nullptr, c.progId, vista64),
        Escribe(claveClsid + L"\\ProgID", nullptr, c.progId, vista64),
        Escribe(claveClsid + L"\\InprocServer32", nullptr, c.forma == Forma::kSinModulo ? ausente : servidor,
                vista64),
        Escribe(claveClsid + L"\\InprocServer32", L"ThreadingModel", L"Apartment", vista64),
    };
    // All six writes have been tried by now. A failure stops at this class and leaves the keys
    // already written in place.
    for (LONG r : fallos)
      if (r != ERROR_SUCCESS) return SELFREG_E_CLASS;
  }
  return S_OK;
}

STDAPI DllUnregisterServer() {
  // A failure is remembered but does not stop the loop, so the remaining classes are still
  // removed.
  HRESULT hr = S_OK;
  for (const Clase& c : kClases) {
    if (Borra(c.progId) != ERROR_SUCCESS) hr = SELFREG_E_CLASS;
    if (Borra(L"CLSID\\" + TextoClsid(*c.clsid), c.forma == Forma::kSolo64) != ERROR_SUCCESS)
      hr = SELFREG_E_CLASS;
  }
  return hr;
}
