// The three stand-ins for the installed system's components, for tests only.
//
// Funciones_ZEFI.cls_Registry  GetRegValue(hive, clave, nombreValor) reads a
//   REG_SZ or REG_EXPAND_SZ value (unexpanded) of HKEY_LOCAL_MACHINE\<clave>
//   in the 32-bit view, where the 32-bit system keeps its key; a missing key
//   or value gives "". `hive` must come to HKEY_LOCAL_MACHINE (the
//   dispatcher turns "&H80000002" into that Long). Trailing "\" of `clave`
//   are ignored.
// SEGURIDAD.CCrypto  EncryptDecrypt(texto, clave, cifrar, modo) is NOT a
//   cipher: enciphering gives "PRUEBA:" and the uppercase hexadecimal of the
//   UTF-8 bytes of `texto` XOR the 32 bytes of `clave` (64 lowercase
//   hexadecimal digits) repeated; deciphering undoes it and empties
//   `texto`, which comes by reference. `modo` must be 1.
// SysRegistry.clsRegistry  WriteRegistry(seccion, nombreValor, valor) sets a
//   REG_SZ value in HKEY_LOCAL_MACHINE\Software\<seccion>, 32-bit view,
//   creating the key when it is missing.
// ZEFIPrueba.Variantes  the same names declared otherwise: GetRegValue a
//   property that gives Null, EncryptDecrypt with a fifth argument.
#include "componentes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "automatizacion.h"
#include "componentes_idl.h"

namespace zefi::prueba {
namespace {

// The runtime's own errors and ones of the component's range (vbObjectError + 512 + n).
constexpr WORD kArgumentoNoValido = 5;
constexpr WORD kTiposNoCoinciden = 13;
// With 512 as 0x200, n = 1, 2 and 3 give 0x80040201, 0x80040202 and 0x80040203.
constexpr HRESULT kClaveNoValida = static_cast<HRESULT>(0x80040201);
constexpr HRESULT kModoNoValido = static_cast<HRESULT>(0x80040202);
constexpr HRESULT kCifradoNoValido = static_cast<HRESULT>(0x80040203);

// As a signed LONG this is -2147483646, the form in which the automation argument `hive` arrives,
// so the comparison in GetRegValue is between equal types.
constexpr LONG kHiveLocalMachine = static_cast<LONG>(0x80000002);

class LectorRegistro : public Automatizacion<_cls_Registry> {
 public:
  LectorRegistro() : Automatizacion(IID__cls_Registry, kProgIdLector) {}

  // Opens the key, reads the value in two calls (size, then data) and closes the key before it
  // looks at the outcome. Success and a missing key or value leave through Devuelve; everything
  // else leaves through Lanza or LanzaSistema, with `resultado` untouched.
  HRESULT STDMETHODCALLTYPE GetRegValue(LONG hive, BSTR claveB, BSTR nombreB, VARIANT* resultado) override {
    if (hive != kHiveLocalMachine)
      return Lanza(
          ErrorControl(kArgumentoNoValido),
          L"Llamada a procedimiento o argumento no v\u00e1lido: s\u00f3lo se lee HKEY_LOCAL_MACHINE");
    std::wstring clave = Texto(claveB);
    while (!clave.empty() && clave.back() == L'\\') clave.pop_back();
    const std::wstring nombre = Texto(nombreB);

    HKEY llave = nullptr;
    LONG r = RegOpenKeyExW(HKEY_LOCAL_MACHINE, clave.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &llave);
    if (r == ERROR_FILE_NOT_FOUND) return Devuelve(resultado, L"");
    if (r != ERROR_SUCCESS) return LanzaSistema(r);
    const DWORD tipos = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
    DWORD bytes = 0;
    // With no buffer this call only reports the size in bytes. It also applies the type filter, so
    // a REG_DWORD, for instance, already fails here with ERROR_UNSUPPORTED_TYPE and the second
    // read is skipped.
    r = RegGetValueW(llave, nullptr, nombre.c_str(), tipos, nullptr, nullptr, &bytes);
    std::wstring valor;
    if (r == ERROR_SUCCESS) {
      // Sizes are in bytes and count the terminator. If 8 bytes are reported for "abc", the buffer
      // gets 8 / 2 + 1 = 5 characters and `bytes` becomes 10; the read then sets `bytes` to 8, and
      // 8 / 2 - 1 = 3 characters remain. Without the last resize the string would keep its
      // terminator and the spare character. If the read fails, `valor` is emptied and `r` carries
      // the error on.
      valor.resize(bytes / sizeof(wchar_t) + 1);
      bytes = static_cast<DWORD>(valor.size() * sizeof(wchar_t));
      r = RegGetValueW(llave, nullptr, nombre.c_str(), tipos, nullptr, valor.data(), &bytes);
      valor.resize(r == ERROR_SUCCESS && bytes >= sizeof(wchar_t) ? bytes / sizeof(wchar_t) - 1 : 0);
    }
    // Closing here, before the branches on `r`, lets one call serve every return below.
    RegCloseKey(llave);
    if (r == ERROR_FILE_NOT_FOUND) return Devuelve(resultado, L"");
    if (r == ERROR_UNSUPPORTED_TYPE)
      return Lanza(ErrorControl(kTiposNoCoinciden), L"No coinciden los tipos: el valor no es una cadena");
    if (r != ERROR_SUCCESS) return LanzaSistema(r);
    return Devuelve(resultado, valor);
  }

 private:
  // Gives the caller a new BSTR that the caller must free. The VARIANT is written only once the
  // allocation has succeeded, so a failure never leaves it typed as a string without a string.
  HRESULT Devuelve(VARIANT* resultado, const std::wstring& texto) const {
    BSTR b = Cadena(texto);
    if (b == nullptr) return LanzaSistema(ERROR_OUTOFMEMORY);
    V_VT(resultado) = VT_BSTR;
    V_BSTR(resultado) = b;
    return S_OK;
  }
};

class CifradorPrueba : public Automatizacion<_CCrypto> {
 public:
  CifradorPrueba() : Automatizacion(IID__CCrypto, kProgIdCifrador) {}

  // Checks the mode and then the key before it touches `texto`, so those two errors leave the
  // caller's variable as it was. The conversion is done by Cifra or Descifra, which return nullopt
  // for input they can't convert.
  HRESULT STDMETHODCALLTYPE EncryptDecrypt(BSTR* texto, BSTR claveB, VARIANT_BOOL cifrar, SHORT modo,
                                           BSTR* resultado) override {
    if (modo != 1) return Lanza(kModoNoValido, L"Modo de cifrado no admitido");
    std::array<unsigned char, 32> clave{};
    if (!LeeClave(Texto(claveB), clave))
      return Lanza(kClaveNoValida, L"La clave debe tener 64 d\u00edgitos hexadecimales en min\u00fasculas");
    // Any nonzero value enciphers, not just VARIANT_TRUE (-1).
    const bool cifra = cifrar != VARIANT_FALSE;
    std::optional<std::wstring> salida = cifra ? Cifra(Texto(*texto), clave) : Descifra(Texto(*texto), clave);
    // Wiped before the result is tested, so the key bytes also go when the conversion failed.
    SecureZeroMemory(clave.data(), clave.size());
    if (!salida) return Lanza(kCifradoNoValido, L"El texto cifrado no es v\u00e1lido");
    *resultado = Cadena(*salida);
    // `resultado` has its own copy by now. When deciphering, this buffer holds the plain text, so
    // it is cleared before the allocation check can return.
    SecureZeroMemory(salida->data(), salida->size() * sizeof(wchar_t));
    if (*resultado == nullptr) return LanzaSistema(ERROR_OUTOFMEMORY);
    if (!cifra) {
      // The ciphertext is consumed: the caller's variable comes back empty.
      BSTR vacio = SysAllocStringLen(L"", 0);
      // The new string is allocated before the old one is freed; if memory runs out, `texto` still
      // points to a valid BSTR.
      if (vacio == nullptr) return LanzaSistema(ERROR_OUTOFMEMORY);
      SysFreeString(*texto);
      *texto = vacio;
    }
    return S_OK;
  }

 private:
  static constexpr wchar_t kPrefijo[] = L"PRUEBA:";
  static constexpr wchar_t kHex[] = L"0123456789ABCDEF";

  // `letras` points to the first letter of the accepted case: L"a" for keys, L"A" for ciphertext.
  // With L"a", 'c' gives 12 and 'C' gives -1, which is how the wrong case is refused.
  static int ValorHex(wchar_t c, const wchar_t* letras) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= letras[0] && c <= letras[0] + 5) return c - letras[0] + 10;
    return -1;
  }

  // Reads two digits per byte, the high one first: "0f" gives 0 * 16 + 15 = 15. On false, `clave`
  // may already hold the bytes before the bad digit, so the caller must not use it.
  static bool LeeClave(const std::wstring& texto, std::array<unsigned char, 32>& clave) {
    if (texto.size() != 2 * clave.size()) return false;
    for (size_t i = 0; i < clave.size(); ++i) {
      const int alto = ValorHex(texto[2 * i], L"a");
      const int bajo = ValorHex(texto[2 * i + 1], L"a");
      if (alto < 0 || bajo < 0) return false;
      clave[i] = static_cast<unsigned char>(alto * 16 + bajo);
    }
    return true;
  }

  static std::optional<std::wstring> Cifra(const std::wstring& texto,
                                           const std::array<unsigned char, 32>& clave) {
    std::string utf8;
    // WideCharToMultiByte fails on a length of zero, so empty text skips it and the result is the
    // prefix alone.
    if (!texto.empty()) {
      const int largo = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, texto.data(),
                                            static_cast<int>(texto.size()), nullptr, 0, nullptr, nullptr);
      // WC_ERR_INVALID_CHARS makes an unpaired surrogate fail here instead of being replaced,
      // since a replacement could not be undone by Descifra.
      if (largo <= 0) return std::nullopt;
      utf8.resize(static_cast<size_t>(largo));
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, texto.data(), static_cast<int>(texto.size()),
                          utf8.data(), largo, nullptr, nullptr);
    }
    std::wstring salida = kPrefijo;
    for (size_t i = 0; i < utf8.size(); ++i) {
      // The key repeats every 32 bytes, so byte 32 uses clave[0] again. For example, 'A' (0x41)
      // with key byte 0x0f gives 0x4e, written as "4E".
      const auto b =
          static_cast<unsigned char>(static_cast<unsigned char>(utf8[i]) ^ clave[i % clave.size()]);
      salida += kHex[b >> 4];
      salida += kHex[b & 0xf];
    }
    SecureZeroMemory(utf8.data(), utf8.size());
    return salida;
  }

  static std::optional<std::wstring> Descifra(const std::wstring& texto,
                                              const std::array<unsigned char, 32>& clave) {
    const std::wstring prefijo = kPrefijo;
    // The prefix test must come first: text shorter than the prefix fails it, so the unsigned
    // subtraction after it never wraps. The remainder must be even, two digits for each byte.
    if (texto.compare(0, prefijo.size(), prefijo) != 0 || (texto.size() - prefijo.size()) % 2 != 0)
      return std::nullopt;
    std::string utf8;
    for (size_t i = prefijo.size(); i < texto.size(); i += 2) {
      const int alto = ValorHex(texto[i], L"A");
      const int bajo = ValorHex(texto[i + 1], L"A");
      if (alto < 0 || bajo < 0) return std::nullopt;
      // The size before the append is the index of the byte being decoded, which keeps the key in
      // step with Cifra: "4E" with key byte 0x0f gives 0x41, 'A'.
      utf8 += static_cast<char>((alto * 16 + bajo) ^ clave[utf8.size() % clave.size()]);
    }
    std::wstring salida;
    if (!utf8.empty()) {
      // Strict decoding: bytes that are not valid UTF-8 give a length of zero and so nullopt. A
      // wrong key is noticed only in that way, as the format carries no checksum.
      const int largo = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                            static_cast<int>(utf8.size()), nullptr, 0);
      if (largo > 0) {
        salida.resize(static_cast<size_t>(largo));
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                            salida.data(), largo);
      }
      // Clears the decoded bytes before the failure return, so both outcomes pass through it.
      SecureZeroMemory(utf8.data(), utf8.size());
      if (largo <= 0) return std::nullopt;
    }
    return salida;
  }
};

class EscritorRegistro : public Automatizacion<_clsRegistry> {
 public:
  EscritorRegistro() : Automatizacion(IID__clsRegistry, kProgIdEscritor) {}

  HRESULT STDMETHODCALLTYPE WriteRegistry(BSTR seccion, BSTR nombreB, BSTR valorB) override {
    const std::wstring clave = L"Software\\" + Texto(seccion);
    const std::wstring nombre = Texto(nombreB);
    const std::wstring valor = Texto(valorB);
    HKEY llave = nullptr;
    // Opens the key if it exists and creates it otherwise, with any missing parents. The 32-bit
    // view matches the one LectorRegistro reads, so a value written under section "X" is found
    // there under "Software\X".
    LONG r = RegCreateKeyExW(HKEY_LOCAL_MACHINE, clave.c_str(), 0, nullptr, 0,
                             KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &llave, nullptr);
    if (r != ERROR_SUCCESS) return LanzaSistema(r);
    // The size is in bytes and includes the terminator, as REG_SZ data needs: "abc" takes (3 + 1)
    // * 2 = 8.
    r = RegSetValueExW(llave, nombre.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(valor.c_str()),
                       static_cast<DWORD>((valor.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(llave);
    return r != ERROR_SUCCESS ? LanzaSistema(r) : S_OK;
  }
};

class Variantes : public Automatizacion<_Variantes> {
 public:
  Variantes() : Automatizacion(IID__Variantes, kProgIdVariantes) {}

  HRESULT STDMETHODCALLTYPE get_GetRegValue(LONG, BSTR, BSTR, VARIANT* resultado) override {
    V_VT(resultado) = VT_NULL;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EncryptDecrypt(BSTR*, BSTR, VARIANT_BOOL, SHORT, LONG, BSTR* resultado) override {
    *resultado = Cadena(L"");
    return *resultado == nullptr ? E_OUTOFMEMORY : S_OK;
  }
};

// IUnknown alone.
class SinDespacho : public IUnknown, protected Contado {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override { return Consulta(riid, ppv); }
  ULONG STDMETHODCALLTYPE AddRef() override { return Suma(); }
  ULONG STDMETHODCALLTYPE Release() override { return Resta(); }

 private:
  // A request for IDispatch gets nullptr here, which Consulta turns into E_NOINTERFACE, so a
  // caller can get the object but can't call members by name.
  void* Busca(REFIID riid) override { return IsEqualIID(riid, IID_IUnknown) ? static_cast<IUnknown*>(this) : nullptr; }
};

}  // namespace

// The cast names one base because Automatizacion inherits IUnknown by several paths and a direct
// conversion would be ambiguous. It is the same base that Busca returns for IID_IUnknown, so the
// object keeps one COM identity. SinDespacho has a single path and needs no cast.
IUnknown* CreaLectorRegistro() { return static_cast<_cls_Registry*>(new LectorRegistro); }
IUnknown* CreaCifrador() { return static_cast<_CCrypto*>(new CifradorPrueba); }
IUnknown* CreaEscritorRegistro() { return static_cast<_clsRegistry*>(new EscritorRegistro); }
IUnknown* CreaVariantes() { return static_cast<_Variantes*>(new Variantes); }
IUnknown* CreaSinDespacho() { return new SinDespacho; }

}  // namespace zefi::prueba
