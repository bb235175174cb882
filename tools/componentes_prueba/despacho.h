// IDispatch written by hand, as the installed system's components expose
// their members to a late-bound caller: names looked up without regard to
// letter case, methods only, positional arguments taken by value or by
// reference and coerced to the member's types, failures raised as
// DISP_E_EXCEPTION with the number in scode and a Spanish description.
#pragma once

#include <windows.h>

#include <oleauto.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace zefi::prueba {

// Objects and locks alive in this module; DllCanUnloadNow reads it.
extern std::atomic<long> g_vivos;

// A failure that a member raises.
struct Error {
  HRESULT scode;
  std::wstring descripcion;
};

// A runtime error as the component's runtime raises it (FACILITY_CONTROL).
inline HRESULT ErrorControl(WORD numero) { return MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, numero); }
// A Win32 error with the system's text for it.
Error ErrorSistema(LONG codigo);

// The arguments of one call, in the member's order, already coerced.
class Argumentos {
 public:
  Argumentos() = default;
  Argumentos(const Argumentos&) = delete;
  Argumentos& operator=(const Argumentos&) = delete;
  ~Argumentos();

  // Takes the caller's arguments; on a failure `posicion` is the failing
  // argument's index in rgvarg, as puArgErr wants it.
  HRESULT Lee(const DISPPARAMS& parametros, const std::vector<VARTYPE>& tipos, UINT& posicion);

  std::wstring Texto(size_t i) const;
  LONG Entero(size_t i) const { return V_I4(&valores_[i]); }
  SHORT Corto(size_t i) const { return V_I2(&valores_[i]); }
  bool Logico(size_t i) const { return V_BOOL(&valores_[i]) != VARIANT_FALSE; }

  // Changes a string argument; a caller that passed it by reference sees
  // the new text, one that passed it by value does not.
  HRESULT CambiaTexto(size_t i, const std::wstring& texto);

 private:
  std::vector<VARIANT> valores_;
  std::vector<VARIANT*> originales_;
};

// A member: its name and the types of its arguments.
struct Miembro {
  const wchar_t* nombre;
  std::vector<VARTYPE> tipos;
};

class ObjetoDespacho : public IDispatch {
 public:
  ObjetoDespacho(const wchar_t* progId, std::vector<Miembro> miembros);
  virtual ~ObjetoDespacho();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID,
                                          DISPID* rgDispId) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags,
                                   DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                                   UINT* puArgErr) override;

 protected:
  // Runs member `id` (its index in the table); a member with a result
  // leaves it in `resultado`, which starts empty.
  virtual std::optional<Error> Ejecuta(DISPID id, Argumentos& a, VARIANT& resultado) = 0;

 private:
  std::atomic<ULONG> referencias_{1};
  const wchar_t* progId_;
  std::vector<Miembro> miembros_;
};

// A string result.
HRESULT DevuelveTexto(VARIANT& resultado, const std::wstring& texto);

}  // namespace zefi::prueba
