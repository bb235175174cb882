#include "settings/componentes_com.h"

#include <windows.h>

#include <objbase.h>
#include <oleauto.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/errores.h"
#include "settings/claves.h"

namespace zefi {
namespace {

QString Texto(BSTR b) {
  return b == nullptr ? QString()
                      : QString(reinterpret_cast<const QChar*>(b), static_cast<qsizetype>(SysStringLen(b)));
}

void Libera(BSTR b, bool secreto) {
  if (b != nullptr && secreto) SecureZeroMemory(b, SysStringByteLen(b));
  SysFreeString(b);
}

// The system's text for an HRESULT.
QString TextoSistema(HRESULT hr) {
  auto formatea = [](DWORD codigo) {
    wchar_t* texto = nullptr;
    const DWORD largo = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        codigo, 0, reinterpret_cast<wchar_t*>(&texto), 0, nullptr);
    QString s =
        largo > 0 ? QString::fromWCharArray(texto, static_cast<qsizetype>(largo)).trimmed() : QString();
    if (texto != nullptr) LocalFree(texto);
    return s;
  };
  QString s = formatea(static_cast<DWORD>(hr));
  if (s.isEmpty() && HRESULT_FACILITY(hr) == FACILITY_WIN32) s = formatea(HRESULT_CODE(hr));
  if (s.isEmpty())
    s = QStringLiteral("Error de automatizaci\u00f3n 0x") +
        QString::number(static_cast<quint32>(hr), 16).rightJustified(8, u'0').toUpper();
  return s;
}

// The number that a late-bound caller sees: the runtime's own for its
// errors (FACILITY_CONTROL), otherwise the HRESULT.
int32_t NumeroDe(HRESULT hr) {
  return HRESULT_FACILITY(hr) == FACILITY_CONTROL ? static_cast<int32_t>(HRESULT_CODE(hr))
                                                  : static_cast<int32_t>(hr);
}

QString DescripcionDe(int32_t numero) {
  if (numero < 0) return TextoSistema(static_cast<HRESULT>(numero));
  const QString d = errores::Descripcion(numero);
  return d.isEmpty() ? QStringLiteral("Error definido por la aplicaci\u00f3n o el objeto") : d;
}

// The component's exception, with its texts freed.
Fallo FalloDeExcepinfo(EXCEPINFO& e) {
  if (e.pfnDeferredFillIn != nullptr) e.pfnDeferredFillIn(&e);
  Fallo f = FalloDeExcepcion(e.wCode, e.scode, Texto(e.bstrDescription));
  SysFreeString(e.bstrSource);
  SysFreeString(e.bstrDescription);
  SysFreeString(e.bstrHelpFile);
  return f;
}

// A string argument of one call. One that held a password, a key or a
// deciphered text is wiped before its memory goes back.
class Bstr {
 public:
  Bstr(const QString& s, bool secreto)
      : b_(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(s.utf16()), static_cast<UINT>(s.size()))),
        secreto_(secreto) {}
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  // By reference the callee may have freed ours and left another: this frees that one.
  ~Bstr() { Libera(b_, secreto_); }

  bool falta() const { return b_ == nullptr; }
  BSTR valor() const { return b_; }
  BSTR* direccion() { return &b_; }

  // Puts what the callee left in a by-reference argument back in the
  // caller's variable.
  void CopiaEn(QString& destino) const {
    QString nuevo = Texto(b_);
    if (nuevo != destino)
      destino = std::move(nuevo);
    else
      claves::Borra(nuevo);
  }

 private:
  BSTR b_;
  bool secreto_;
};

struct Argumento {
  VARIANT valor;
  bool falta = false;
};

Argumento PorValor(const Bstr& b) {
  Argumento a;
  VariantInit(&a.valor);
  V_VT(&a.valor) = VT_BSTR;
  V_BSTR(&a.valor) = b.valor();
  a.falta = b.falta();
  return a;
}

Argumento PorReferencia(Bstr& b) {
  Argumento a;
  VariantInit(&a.valor);
  V_VT(&a.valor) = VT_BYREF | VT_BSTR;
  V_BSTRREF(&a.valor) = b.direccion();
  a.falta = b.falta();
  return a;
}

Argumento Logico(bool v) {
  Argumento a;
  VariantInit(&a.valor);
  V_VT(&a.valor) = VT_BOOL;
  V_BOOL(&a.valor) = v ? VARIANT_TRUE : VARIANT_FALSE;
  return a;
}

Argumento Entero16(int16_t v) {
  Argumento a;
  VariantInit(&a.valor);
  V_VT(&a.valor) = VT_I2;
  V_I2(&a.valor) = v;
  return a;
}

enum class Devuelve { kNada, kTexto, kTextoSecreto };

// An object of a registered class, with COM initialised on this thread
// for as long as it lives.
class ObjetoCom {
 public:
  static std::unique_ptr<ObjetoCom> Crea(const QString& clase) {
    std::unique_ptr<ObjetoCom> o(new ObjetoCom(clase));
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_FALSE (already initialised here) takes its CoUninitialize as well; a
    // thread in the multithreaded apartment gets a proxy, which serves too.
    o->inicializo_ = SUCCEEDED(hr);
    if (FAILED(hr) && hr != RPC_E_CHANGED_MODE) return nullptr;
    CLSID clsid;
    const std::wstring progId = clase.toStdWString();
    if (FAILED(CLSIDFromProgID(progId.c_str(), &clsid))) return nullptr;
    // A local server too: a 32-bit component in a DLL surrogate serves a 64-bit caller.
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                reinterpret_cast<void**>(&o->despacho_))))
      return nullptr;
    return o;
  }

  ObjetoCom(const ObjetoCom&) = delete;
  ObjetoCom& operator=(const ObjetoCom&) = delete;
  ~ObjetoCom() {
    if (despacho_ != nullptr) despacho_->Release();
    if (inicializo_) CoUninitialize();
  }

  // Calls `miembro` by name with `argumentos` in its own order; gives its
  // result as text ("" for kNada).
  Resultado<QString> Llama(const wchar_t* miembro, std::initializer_list<Argumento> argumentos,
                           Devuelve devuelve) {
    const QString nombre = clase_ + u'.' + QString::fromWCharArray(miembro);
    for (const Argumento& a : argumentos)
      if (a.falta) return FalloDeLlamada(E_OUTOFMEMORY, nombre);
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR nombres[] = {const_cast<LPOLESTR>(miembro)};
    HRESULT hr = despacho_->GetIDsOfNames(IID_NULL, nombres, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return FalloDeLlamada(hr, nombre);

    // rgvarg holds the arguments last first.
    std::vector<VARIANT> valores(argumentos.size());
    std::transform(argumentos.begin(), argumentos.end(), valores.rbegin(),
                   [](const Argumento& a) { return a.valor; });
    DISPPARAMS parametros{valores.data(), nullptr, static_cast<UINT>(valores.size()), 0};
    VARIANT resultado;
    VariantInit(&resultado);
    EXCEPINFO excepcion{};
    UINT argumentoErroneo = 0;
    hr = despacho_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parametros, &resultado,
                           &excepcion, &argumentoErroneo);
    Resultado<QString> r = QString();
    if (hr == DISP_E_EXCEPTION)
      r = FalloDeExcepinfo(excepcion);
    else if (FAILED(hr))
      r = FalloDeLlamada(hr, nombre);
    else if (devuelve != Devuelve::kNada) {
      hr = VariantChangeType(&resultado, &resultado, 0, VT_BSTR);
      if (FAILED(hr))
        r = FalloDeLlamada(hr, nombre);
      else
        r = Texto(V_BSTR(&resultado));
    }
    if (devuelve == Devuelve::kTextoSecreto && V_VT(&resultado) == VT_BSTR && V_BSTR(&resultado) != nullptr)
      SecureZeroMemory(V_BSTR(&resultado), SysStringByteLen(V_BSTR(&resultado)));
    VariantClear(&resultado);
    return r;
  }

 private:
  explicit ObjetoCom(QString clase) : clase_(std::move(clase)) {}

  QString clase_;
  bool inicializo_ = false;
  IDispatch* despacho_ = nullptr;
};

class LectorRegistroCom : public LectorRegistro {
 public:
  explicit LectorRegistroCom(std::unique_ptr<ObjetoCom> o) : objeto_(std::move(o)) {}

  Resultado<QString> GetRegValue(const QString& hive, QString& clave, QString& nombreValor) override {
    Bstr h(hive, false), c(clave, false), n(nombreValor, false);
    Resultado<QString> r =
        objeto_->Llama(L"GetRegValue", {PorValor(h), PorReferencia(c), PorReferencia(n)}, Devuelve::kTexto);
    c.CopiaEn(clave);
    n.CopiaEn(nombreValor);
    return r;
  }

 private:
  std::unique_ptr<ObjetoCom> objeto_;
};

class CifradorCom : public Cifrador {
 public:
  explicit CifradorCom(std::unique_ptr<ObjetoCom> o) : objeto_(std::move(o)) {}

  Resultado<QString> EncryptDecrypt(QString& texto, const QString& clave, bool cifrar,
                                    int16_t modo) override {
    Bstr t(texto, true), k(clave, true);
    Resultado<QString> r =
        objeto_->Llama(L"EncryptDecrypt", {PorReferencia(t), PorValor(k), Logico(cifrar), Entero16(modo)},
                       Devuelve::kTextoSecreto);
    t.CopiaEn(texto);
    return r;
  }

 private:
  std::unique_ptr<ObjetoCom> objeto_;
};

class EscritorRegistroCom : public EscritorRegistro {
 public:
  explicit EscritorRegistroCom(std::unique_ptr<ObjetoCom> o) : objeto_(std::move(o)) {}

  Estado WriteRegistry(QString& seccion, QString& nombreValor, QString& valor) override {
    Bstr s(seccion, false), n(nombreValor, false), v(valor, false);
    Resultado<QString> r = objeto_->Llama(
        L"WriteRegistry", {PorReferencia(s), PorReferencia(n), PorReferencia(v)}, Devuelve::kNada);
    s.CopiaEn(seccion);
    n.CopiaEn(nombreValor);
    v.CopiaEn(valor);
    return r.estado();
  }

 private:
  std::unique_ptr<ObjetoCom> objeto_;
};

template <class Adaptador>
std::unique_ptr<Adaptador> Crea(const QString& clase) {
  std::unique_ptr<ObjetoCom> o = ObjetoCom::Crea(clase);
  if (!o) return nullptr;
  return std::make_unique<Adaptador>(std::move(o));
}

}  // namespace

Fallo FalloDeLlamada(int32_t hresult, const QString& miembro) {
  switch (hresult) {
    case DISP_E_UNKNOWNNAME:
    case DISP_E_MEMBERNOTFOUND:
      return errores::Crea(errores::kObjetoNoAdmite, miembro);
    case DISP_E_TYPEMISMATCH:
      return errores::Crea(errores::kTiposNoCoinciden, miembro);
    case DISP_E_BADPARAMCOUNT:
    case DISP_E_PARAMNOTOPTIONAL:
      return errores::Crea(errores::kNumeroArgumentos, miembro);
    default:
      break;
  }
  const int32_t numero = NumeroDe(hresult);
  return Fallo{numero, DescripcionDe(numero)};
}

Fallo FalloDeExcepcion(uint16_t wCode, int32_t scode, const QString& descripcion) {
  const int32_t numero =
      wCode != 0 ? static_cast<int32_t>(wCode) : NumeroDe(scode != 0 ? scode : DISP_E_EXCEPTION);
  return Fallo{numero, descripcion.isEmpty() ? DescripcionDe(numero) : descripcion};
}

std::unique_ptr<LectorRegistro> CreaLectorRegistroCom(const QString& clase) {
  return Crea<LectorRegistroCom>(clase);
}

std::unique_ptr<Cifrador> CreaCifradorCom(const QString& clase) { return Crea<CifradorCom>(clase); }

std::unique_ptr<EscritorRegistro> CreaEscritorRegistroCom(const QString& clase) {
  return Crea<EscritorRegistroCom>(clase);
}

}  // namespace zefi
