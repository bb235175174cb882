/*
 * Late-bound calls are served here from a table of members that a derived class supplies. A caller
 * turns a name into a table index with GetIDsOfNames; Invoke then checks the call against that
 * entry, has Argumentos copy and coerce the arguments, and hands them to Ejecuta. The outcome goes
 * back as a result VARIANT or as a filled EXCEPINFO. Objects count themselves in g_vivos from
 * constructor to destructor, which decides whether the module may unload.
 */
#include "despacho.h"

#include <cstring>

namespace zefi::prueba {

std::atomic<long> g_vivos{0};

Error ErrorSistema(LONG codigo) {
  wchar_t* texto = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in `texto`, hence
  // the cast and the LocalFree below. IGNORE_INSERTS leaves marks such as %1 as they are, since no
  // arguments are passed.
  const DWORD largo = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(codigo), 0, reinterpret_cast<wchar_t*>(&texto), 0, nullptr);
  std::wstring descripcion = largo > 0 ? std::wstring(texto, largo) : L"Error del registro";
  if (texto != nullptr) LocalFree(texto);
  while (!descripcion.empty() && (descripcion.back() == L'\n' || descripcion.back() == L'\r'))
    descripcion.pop_back();
  // Code 5, for example, becomes 0x80070005.
  return {HRESULT_FROM_WIN32(static_cast<DWORD>(codigo)), descripcion};
}

Argumentos::~Argumentos() {
  for (VARIANT& v : valores_) VariantClear(&v);
}

HRESULT Argumentos::Lee(const DISPPARAMS& parametros, const std::vector<VARTYPE>& tipos, UINT& posicion) {
  const size_t n = tipos.size();
  valores_.reserve(n);
  originales_.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    // rgvarg holds the arguments last first.
    VARIANT* original = &parametros.rgvarg[n - 1 - i];
    VARIANT v;
    VariantInit(&v);
    // Follows a by-reference argument to its value, so the coercion below works on a private copy
    // and leaves the caller's variable alone.
    HRESULT hr = VariantCopyInd(&v, original);
    if (SUCCEEDED(hr)) hr = VariantChangeType(&v, &v, 0, tipos[i]);
    if (FAILED(hr)) {
      // `v` is not yet in valores_, so the destructor would not free it; the arguments read before
      // it are there and will be.
      VariantClear(&v);
      posicion = static_cast<UINT>(n - 1 - i);
      return hr;
    }
    valores_.push_back(v);
    originales_.push_back(original);
  }
  return S_OK;
}

std::wstring Argumentos::Texto(size_t i) const {
  // A null BSTR is a valid empty string. Taking the length from SysStringLen keeps embedded null
  // characters.
  const BSTR b = V_BSTR(&valores_[i]);
  return b == nullptr ? std::wstring() : std::wstring(b, SysStringLen(b));
}

HRESULT Argumentos::CambiaTexto(size_t i, const std::wstring& texto) {
  // Allocated before anything is touched, so running out of memory here leaves both the caller's
  // text and ours unchanged.
  BSTR nuevo = SysAllocStringLen(texto.data(), static_cast<UINT>(texto.size()));
  if (nuevo == nullptr) return E_OUTOFMEMORY;
  // Points into the caller's argument array, so it is good only while the call lasts.
  VARIANT* original = originales_[i];
  if (V_VT(original) == (VT_BYREF | VT_BSTR)) {
    SysFreeString(*V_BSTRREF(original));
    *V_BSTRREF(original) = SysAllocStringLen(nuevo, SysStringLen(nuevo));
  } else if (V_VT(original) == (VT_BYREF | VT_VARIANT)) {
    VARIANT* destino = V_VARIANTREF(original);
    VariantClear(destino);
    V_VT(destino) = VT_BSTR;
    V_BSTR(destino) = SysAllocStringLen(nuevo, SysStringLen(nuevo));
  }
  // `nuevo` itself passes to valores_, whose destructor frees it; the caller's variable holds a
  // separate copy because each side frees its own.
  VariantClear(&valores_[i]);
  V_VT(&valores_[i]) = VT_BSTR;
  V_BSTR(&valores_[i]) = nuevo;
  return S_OK;
}

HRESULT DevuelveTexto(VARIANT& resultado, const std::wstring& texto) {
  BSTR b = SysAllocStringLen(texto.data(), static_cast<UINT>(texto.size()));
  if (b == nullptr) return E_OUTOFMEMORY;
  VariantClear(&resultado);
  V_VT(&resultado) = VT_BSTR;
  V_BSTR(&resultado) = b;
  return S_OK;
}

ObjetoDespacho::ObjetoDespacho(const wchar_t* progId, std::vector<Miembro> miembros)
    : progId_(progId), miembros_(std::move(miembros)) {
  ++g_vivos;
}

ObjetoDespacho::~ObjetoDespacho() { --g_vivos; }

HRESULT ObjetoDespacho::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG ObjetoDespacho::AddRef() { return ++referencias_; }

ULONG ObjetoDespacho::Release() {
  // The count is kept in a local because the object may be gone by the time it is returned.
  const ULONG quedan = --referencias_;
  if (quedan == 0) delete this;
  return quedan;
}

HRESULT ObjetoDespacho::GetTypeInfoCount(UINT* pctinfo) {
  // Zero tells callers there is no type information, so they have to go through GetIDsOfNames.
  if (pctinfo == nullptr) return E_POINTER;
  *pctinfo = 0;
  return S_OK;
}

HRESULT ObjetoDespacho::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
  if (ppTInfo != nullptr) *ppTInfo = nullptr;
  return DISP_E_BADINDEX;
}

HRESULT ObjetoDespacho::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) {
  if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  if (cNames == 0 || rgszNames == nullptr || rgDispId == nullptr) return E_INVALIDARG;
  // Members take no named arguments.
  for (UINT i = 0; i < cNames; ++i) rgDispId[i] = DISPID_UNKNOWN;
  for (size_t id = 0; id < miembros_.size(); ++id) {
    if (CompareStringOrdinal(rgszNames[0], -1, miembros_[id].nombre, -1, TRUE) == CSTR_EQUAL) {
      // The identifier is the position in the table, so reordering the members changes the `id`
      // that Ejecuta receives.
      rgDispId[0] = static_cast<DISPID>(id);
      // Further names would be argument names. They stay DISPID_UNKNOWN and the call fails, though
      // the member's own identifier is filled in.
      return cNames == 1 ? S_OK : DISP_E_UNKNOWNNAME;
    }
  }
  return DISP_E_UNKNOWNNAME;
}

HRESULT ObjetoDespacho::Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags, DISPPARAMS* pDispParams,
                               VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) {
  if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  if (dispIdMember < 0 || static_cast<size_t>(dispIdMember) >= miembros_.size()) return DISP_E_MEMBERNOTFOUND;
  // A bit test, so a caller that combines method and property-get flags is accepted too.
  if ((wFlags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;
  if (pDispParams == nullptr) return E_INVALIDARG;
  if (pDispParams->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
  const Miembro& miembro = miembros_[static_cast<size_t>(dispIdMember)];
  // Lee indexes rgvarg by the number of declared types, so the counts must agree before it runs.
  if (pDispParams->cArgs != miembro.tipos.size()) return DISP_E_BADPARAMCOUNT;

  Argumentos a;
  UINT posicion = 0;
  if (HRESULT hr = a.Lee(*pDispParams, miembro.tipos, posicion); FAILED(hr)) {
    if (puArgErr != nullptr) *puArgErr = posicion;
    return hr;
  }
  VARIANT resultado;
  VariantInit(&resultado);
  std::optional<Error> error = Ejecuta(dispIdMember, a, resultado);
  if (error) {
    VariantClear(&resultado);
    if (pExcepInfo == nullptr) return error->scode;
    // The caller's structure may hold garbage; zeroing it also clears the deferred fill-in
    // pointer, which a caller would otherwise call.
    std::memset(pExcepInfo, 0, sizeof *pExcepInfo);
    pExcepInfo->wCode = 0;
    pExcepInfo->scode = error->scode;
    pExcepInfo->bstrSource = SysAllocString(progId_);
    pExcepInfo->bstrDescription =
        SysAllocStringLen(error->descripcion.data(), static_cast<UINT>(error->descripcion.size()));
    return DISP_E_EXCEPTION;
  }
  if (pVarResult != nullptr)
    *pVarResult = resultado;
  else
    VariantClear(&resultado);
  return S_OK;
}

}  // namespace zefi::prueba
