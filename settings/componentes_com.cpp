#include "settings/componentes_com.h"

#include <windows.h>

#include <objbase.h>
#include <oleauto.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/claves.h"
#include "platform/errores.h"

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

// This process's registry view and the other one, where a class of the
// other bitness is registered.
constexpr bool kProceso32 = sizeof(void*) == 4;
constexpr REGSAM kOtraVista = kProceso32 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;

// The default value of HKEY_LOCAL_MACHINE\Software\Classes\<clave> in the
// view `vista` (0: this process's own, which HKEY_CLASSES_ROOT also gives);
// nullopt when the key is missing.
std::optional<QString> ValorClase(const QString& clave, REGSAM vista) {
  const std::wstring ruta =
      (vista == 0 ? clave : QStringLiteral("Software\\Classes\\") + clave).toStdWString();
  HKEY llave = nullptr;
  if (RegOpenKeyExW(vista == 0 ? HKEY_CLASSES_ROOT : HKEY_LOCAL_MACHINE, ruta.c_str(), 0, KEY_READ | vista,
                    &llave) != ERROR_SUCCESS)
    return std::nullopt;
  wchar_t dato[MAX_PATH + 1] = {};
  DWORD bytes = sizeof dato - sizeof(wchar_t);
  const LONG r = RegGetValueW(llave, nullptr, nullptr, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                              nullptr, dato, &bytes);
  RegCloseKey(llave);
  return r == ERROR_SUCCESS ? QString::fromWCharArray(dato) : QString();
}

QString TextoClsid(const CLSID& clsid) {
  wchar_t texto[40] = {};
  StringFromGUID2(clsid, texto, 40);
  return QString::fromWCharArray(texto);
}

// Whether the class is registered only in the other registry view: for
// its class name, or for its server when `clsid` is known. On 32-bit
// Windows there is one view and both lookups read it.
bool SoloEnLaOtraVista(const QString& clase, const CLSID* clsid) {
  if (clsid == nullptr)
    return !ValorClase(clase + QStringLiteral("\\CLSID"), 0) &&
           ValorClase(clase + QStringLiteral("\\CLSID"), kOtraVista).has_value();
  const QString clave = QStringLiteral("CLSID\\") + TextoClsid(*clsid);
  for (const QString& servidor : {QStringLiteral("\\InprocServer32"), QStringLiteral("\\LocalServer32")})
    if (ValorClase(clave + servidor, 0)) return false;
  for (const QString& servidor : {QStringLiteral("\\InprocServer32"), QStringLiteral("\\LocalServer32")})
    if (ValorClase(clave + servidor, kOtraVista)) return true;
  return false;
}

// The in-process server file registered for the CLSID `clsid` (as text) in
// this view, its environment references expanded; "" when unknown.
QString ArchivoServidor(const QString& clsid) {
  const std::optional<QString> archivo =
      ValorClase(QStringLiteral("CLSID\\") + clsid + QStringLiteral("\\InprocServer32"), 0);
  if (!archivo || archivo->isEmpty()) return {};
  const std::wstring w = archivo->toStdWString();
  wchar_t expandido[MAX_PATH * 2] = {};
  const DWORD n = ExpandEnvironmentStringsW(w.c_str(), expandido, MAX_PATH * 2);
  return n > 0 && n <= MAX_PATH * 2 ? QString::fromWCharArray(expandido) : *archivo;
}

QString ArchivoServidor(const CLSID* clsid) {
  return clsid == nullptr ? QString() : ArchivoServidor(TextoClsid(*clsid));
}

// Where LoadLibrary would find a bare file name: the system folder and
// the search path; "" when nowhere.
QString BuscaArchivo(const QString& nombre) {
  const std::wstring w = nombre.toStdWString();
  wchar_t encontrado[MAX_PATH];
  const DWORD n = SearchPathW(nullptr, w.c_str(), nullptr, MAX_PATH, encontrado, nullptr);
  return n > 0 && n < MAX_PATH ? QString::fromWCharArray(encontrado, static_cast<qsizetype>(n)) : QString();
}

// Whether the file exists where LoadLibrary would look for a server file:
// its path, or for a bare name the system folder and the search path.
bool ExisteArchivo(const QString& archivo) {
  const std::wstring w = archivo.toStdWString();
  if (GetFileAttributesW(w.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  return !archivo.contains(u'\\') && !BuscaArchivo(archivo).isEmpty();
}

// Why the object of `clase` was not created: the HRESULT and its meaning.
// `clsid` is nullptr when the class name itself was not found.
QString CausaCreacion(HRESULT hr, const QString& clase, const CLSID* clsid) {
  const QString estos = kProceso32 ? QStringLiteral("32") : QStringLiteral("64");
  const QString otros = kProceso32 ? QStringLiteral("64") : QStringLiteral("32");
  QString motivo;
  switch (hr) {
    case CO_E_CLASSSTRING:
    case REGDB_E_CLASSNOTREG:
    case REGDB_E_KEYMISSING:
    case REGDB_E_READREGDB:
      motivo = SoloEnLaOtraVista(clase, clsid)
                   ? QStringLiteral(
                         "la clase s\u00f3lo est\u00e1 registrada para programas de %1 bits y este "
                         "programa es de %2 bits")
                         .arg(otros, estos)
                   : QStringLiteral("la clase no est\u00e1 registrada");
      break;
    case HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND):
    case HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND):
    case HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND):
    case E_ACCESSDENIED: {
      // Wine reports a server file that is missing as access denied.
      const QString archivo = ArchivoServidor(clsid);
      if (hr != E_ACCESSDENIED || (!archivo.isEmpty() && !ExisteArchivo(archivo)))
        motivo = archivo.isEmpty()
                     ? QStringLiteral("no se encontr\u00f3 el archivo del componente")
                     : QStringLiteral("no se encontr\u00f3 el archivo del componente ") + archivo;
      else
        motivo = QStringLiteral("acceso denegado");
      break;
    }
    case HRESULT_FROM_WIN32(ERROR_BAD_EXE_FORMAT):
      motivo = QStringLiteral("el archivo del componente no es de %1 bits como este programa").arg(estos);
      break;
    case E_NOINTERFACE:
      motivo = QStringLiteral("el objeto no admite llamadas por nombre (IDispatch)");
      break;
    default:
      motivo = TextoSistema(hr);
      break;
  }
  return QStringLiteral("HRESULT 0x") +
         QString::number(static_cast<quint32>(hr), 16).rightJustified(8, u'0').toUpper() +
         QStringLiteral(", ") + motivo;
}

Fallo FalloCreacion(HRESULT hr, const QString& clase, const CLSID* clsid) {
  Fallo f = errores::Crea(errores::kNoSePuedeCrearObjeto);
  f.causa = CausaCreacion(hr, clase, clsid);
  return f;
}

// An object of a registered class, with COM initialised on this thread
// for as long as it lives.
class ObjetoCom {
 public:
  static Resultado<std::unique_ptr<ObjetoCom>> Crea(const QString& clase) {
    std::unique_ptr<ObjetoCom> o(new ObjetoCom(clase));
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_FALSE (already initialised here) takes its CoUninitialize as well; a
    // thread in the multithreaded apartment gets a proxy, which serves too.
    o->inicializo_ = SUCCEEDED(hr);
    if (FAILED(hr) && hr != RPC_E_CHANGED_MODE) return FalloCreacion(hr, clase, nullptr);
    CLSID clsid;
    const std::wstring progId = clase.toStdWString();
    hr = CLSIDFromProgID(progId.c_str(), &clsid);
    if (FAILED(hr)) return FalloCreacion(hr, clase, nullptr);
    // In process first, so that its own failure is the one reported; then a
    // local server: a 32-bit component in a DLL surrogate serves a 64-bit caller.
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                          reinterpret_cast<void**>(&o->despacho_));
    if (hr == REGDB_E_CLASSNOTREG) {
      const HRESULT local = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                             reinterpret_cast<void**>(&o->despacho_));
      // No local server either. Windows says CLASSNOTREG; Wine's look for a
      // DLL surrogate says KEYMISSING: both mean the class is not there.
      if (local != REGDB_E_CLASSNOTREG && local != REGDB_E_KEYMISSING) hr = local;
    }
    if (FAILED(hr)) return FalloCreacion(hr, clase, &clsid);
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
    // A call whose result is used may reach a method or a property, as a
    // late-bound caller's does; one whose result is dropped is a statement.
    const bool conResultado = devuelve != Devuelve::kNada;
    hr = despacho_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT,
                           conResultado ? DISPATCH_METHOD | DISPATCH_PROPERTYGET : DISPATCH_METHOD,
                           &parametros, conResultado ? &resultado : nullptr, &excepcion, &argumentoErroneo);
    Resultado<QString> r = QString();
    if (hr == DISP_E_EXCEPTION)
      r = FalloDeExcepinfo(excepcion);
    else if (FAILED(hr))
      r = FalloDeLlamada(hr, nombre);
    else if (conResultado && V_VT(&resultado) == VT_NULL)
      r = errores::Crea(errores::kUsoNoValidoNull, nombre);
    else if (conResultado) {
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

template <class Interfaz, class Adaptador>
Resultado<std::unique_ptr<Interfaz>> Crea(const QString& clase) {
  Resultado<std::unique_ptr<ObjetoCom>> o = ObjetoCom::Crea(clase);
  if (!o) return o.fallo();
  return std::unique_ptr<Interfaz>(std::make_unique<Adaptador>(std::move(o).valor()));
}

}  // namespace

// The RPC server unavailable (0x800706BA): a local server that ended
// between calls, as the runtime's 462 names it.
constexpr HRESULT kRpcServidorNoDisponible = HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);

Fallo FalloDeLlamada(int32_t hresult, const QString& miembro) {
  switch (hresult) {
    case DISP_E_UNKNOWNNAME:
    case DISP_E_MEMBERNOTFOUND:
      return errores::Crea(errores::kObjetoNoAdmite, miembro);
    case DISP_E_TYPEMISMATCH:
      return errores::Crea(errores::kTiposNoCoinciden, miembro);
    case DISP_E_BADPARAMCOUNT:
      return errores::Crea(errores::kNumeroArgumentos, miembro);
    case DISP_E_PARAMNOTOPTIONAL:
      return errores::Crea(errores::kArgumentoNoOpcional, miembro);
    case E_OUTOFMEMORY:
      return errores::Crea(errores::kSinMemoria, miembro);
    case DISP_E_OVERFLOW:
      return errores::Crea(errores::kDesbordamiento, miembro);
    case DISP_E_PARAMNOTFOUND:
      return errores::Crea(errores::kArgumentoConNombre, miembro);
    case RPC_E_DISCONNECTED:
    case kRpcServidorNoDisponible:
      return errores::Crea(errores::kServidorRemoto, miembro);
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

QStringList ArchivosServidoresCom(const QStringList& clases) {
  QStringList archivos;
  for (const QString& clase : clases) {
    const std::optional<QString> clsid = ValorClase(clase + QStringLiteral("\\CLSID"), 0);
    if (!clsid || clsid->isEmpty()) continue;
    QString archivo = ArchivoServidor(*clsid).trimmed();
    if (archivo.size() > 1 && archivo.startsWith(u'"') && archivo.endsWith(u'"'))
      archivo = archivo.mid(1, archivo.size() - 2);
    if (!archivo.isEmpty() && !archivo.contains(u'\\') && !archivo.contains(u'/'))
      archivo = BuscaArchivo(archivo);
    if (!archivo.isEmpty() && !archivos.contains(archivo, Qt::CaseInsensitive)) archivos << archivo;
  }
  return archivos;
}

Resultado<std::unique_ptr<LectorRegistro>> CreaLectorRegistroCom(const QString& clase) {
  return Crea<LectorRegistro, LectorRegistroCom>(clase);
}

Resultado<std::unique_ptr<Cifrador>> CreaCifradorCom(const QString& clase) {
  return Crea<Cifrador, CifradorCom>(clase);
}

Resultado<std::unique_ptr<EscritorRegistro>> CreaEscritorRegistroCom(const QString& clase) {
  return Crea<EscritorRegistro, EscritorRegistroCom>(clase);
}

}  // namespace zefi
