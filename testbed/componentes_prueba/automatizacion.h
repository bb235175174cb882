// The base of the test components: their automation interface, and
// IDispatch through the standard type-library dispatcher (ITypeInfo::Invoke
// on the interface's description in this DLL's type library), as
// CreateStdDispatch gives it. The dispatcher looks names up without regard to letter
// case, coerces each argument to the declared type, passes references
// where they are declared, and refuses what it cannot do (a wrong count, a
// type that does not coerce). A member raises an error as such a component
// does: it sets the thread's error information and returns the number.
#pragma once

#include <windows.h>

#include <oaidl.h>
#include <oleauto.h>

#include <atomic>
#include <string>

namespace zefi::prueba {

// Objects and locks alive in this module; DllCanUnloadNow reads it.
extern std::atomic<long> g_vivos;

// The description of interface `iid` in this module's type library, with
// one reference for the caller.
HRESULT TipoDe(const IID& iid, ITypeInfo** tipo);

// Raises `scode` with `descripcion`, from `fuente` (a class name), as the
// member's result.
HRESULT Lanza(HRESULT scode, const std::wstring& descripcion, const wchar_t* fuente);
// A runtime error as the component's runtime raises it (FACILITY_CONTROL).
inline HRESULT ErrorControl(WORD numero) { return MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, numero); }
// A Win32 error with the system's text for it.
HRESULT LanzaSistema(LONG codigo, const wchar_t* fuente);

// A new string, or nullptr when memory ran out.
inline BSTR Cadena(const std::wstring& texto) {
  return SysAllocStringLen(texto.data(), static_cast<UINT>(texto.size()));
}
inline std::wstring Texto(BSTR b) { return b == nullptr ? std::wstring() : std::wstring(b, SysStringLen(b)); }

// What every test object's IUnknown does, once: the reference count, which
// deletes the object at zero, and the module's count of live objects. A
// class's QueryInterface, AddRef and Release forward to Consulta, Suma and
// Resta; Busca names its interfaces.
class Contado {
 public:
  Contado() { ++g_vivos; }
  virtual ~Contado() { --g_vivos; }
  Contado(const Contado&) = delete;
  Contado& operator=(const Contado&) = delete;

 protected:
  // The interface `riid` of this object, or nullptr when it has none.
  virtual void* Busca(REFIID riid) = 0;

  HRESULT Consulta(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = Busca(riid);
    if (*ppv == nullptr) return E_NOINTERFACE;
    Suma();
    return S_OK;
  }
  ULONG Suma() { return ++referencias_; }
  ULONG Resta() {
    const ULONG quedan = --referencias_;
    if (quedan == 0) delete this;
    return quedan;
  }

 private:
  std::atomic<ULONG> referencias_{1};
};

template <class Interfaz>
class Automatizacion : public Interfaz, public IDispatch, public ISupportErrorInfo, protected Contado {
 public:
  Automatizacion(const IID& iid, const wchar_t* progId) : iid_(iid), progId_(progId) {}
  ~Automatizacion() override {
    if (tipo_ != nullptr) tipo_->Release();
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override { return Consulta(riid, ppv); }
  ULONG STDMETHODCALLTYPE AddRef() override { return Suma(); }
  ULONG STDMETHODCALLTYPE Release() override { return Resta(); }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    if (n == nullptr) return E_POINTER;
    *n = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT i, LCID, ITypeInfo** tipo) override {
    if (tipo == nullptr) return E_POINTER;
    *tipo = nullptr;
    if (i != 0) return DISP_E_BADINDEX;
    HRESULT hr = Tipo();
    if (FAILED(hr)) return hr;
    tipo_->AddRef();
    *tipo = tipo_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* nombres, UINT n, LCID,
                                          DISPID* ids) override {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    HRESULT hr = Tipo();
    return FAILED(hr) ? hr : DispGetIDsOfNames(tipo_, nombres, n, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* parametros,
                                   VARIANT* resultado, EXCEPINFO* excepcion, UINT* argumento) override {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    HRESULT hr = Tipo();
    if (FAILED(hr)) return hr;
    SetErrorInfo(0, nullptr);
    return tipo_->Invoke(static_cast<Interfaz*>(this), id, flags, parametros, resultado, excepcion,
                         argumento);
  }

  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override {
    return IsEqualIID(riid, iid_) ? S_OK : S_FALSE;
  }

 protected:
  HRESULT Lanza(HRESULT scode, const std::wstring& descripcion) const {
    return prueba::Lanza(scode, descripcion, progId_);
  }
  HRESULT LanzaSistema(LONG codigo) const { return prueba::LanzaSistema(codigo, progId_); }

 private:
  void* Busca(REFIID riid) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) return static_cast<Interfaz*>(this);
    if (IsEqualIID(riid, IID_IDispatch)) return static_cast<IDispatch*>(this);
    if (IsEqualIID(riid, IID_ISupportErrorInfo)) return static_cast<ISupportErrorInfo*>(this);
    return nullptr;
  }
  HRESULT Tipo() { return tipo_ != nullptr ? S_OK : TipoDe(iid_, &tipo_); }

  const IID& iid_;
  const wchar_t* progId_;
  ITypeInfo* tipo_ = nullptr;
};

}  // namespace zefi::prueba
