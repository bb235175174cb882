// The cipher: XChaCha20-Poly1305 (IETF) with a fresh random nonce per text.
// The enciphered text is the URL-safe base64 (no padding) of nonce followed
// by ciphertext and tag, so it never holds "|" and fits a connection record.
#include <sodium.h>

#include <QByteArray>
#include <QStringDecoder>

#include <array>

#include "platform/errores.h"
#include "settings/fabricas.h"

namespace zefi {
namespace {

// In libsodium these are 32 bytes of key, 24 of nonce and 16 of tag.
constexpr size_t kLargoClave = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr size_t kLargoNonce = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr size_t kLargoEtiqueta = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr int kVarianteBase64 = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

Fallo FalloCifrado(const char* detalle) {
  return errores::Crea(errores::kErrorCifrado, QString::fromUtf8(detalle));
}

// Key bytes that wipe themselves.
class Clave {
 public:
  ~Clave() { sodium_memzero(bytes_.data(), bytes_.size()); }

  // Only 64 lowercase hexadecimal characters make a key.
  bool Lee(const QString& texto) {
    // The exact length, 64 characters, is what lets the copy below fill hex without running past
    // the text.
    if (texto.size() != static_cast<qsizetype>(2 * kLargoClave)) return false;
    for (QChar c : texto) {
      const char16_t u = c.unicode();
      // sodium_hex2bin would also take uppercase digits, so the lowercase rule is kept here. It
      // also makes the narrowing to char below lossless.
      if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f'))) return false;
    }
    std::array<char, 2 * kLargoClave> hex;
    for (size_t i = 0; i < hex.size(); ++i)
      hex[i] = static_cast<char>(texto[static_cast<qsizetype>(i)].unicode());
    size_t largo = 0;
    const int r =
        sodium_hex2bin(bytes_.data(), bytes_.size(), hex.data(), hex.size(), nullptr, &largo, nullptr);
    // The hexadecimal copy is as secret as the key, so it is wiped whether or not the conversion
    // worked.
    sodium_memzero(hex.data(), hex.size());
    return r == 0 && largo == kLargoClave;
  }
  const unsigned char* datos() const { return bytes_.data(); }

 private:
  std::array<unsigned char, kLargoClave> bytes_{};
};

// Wipes the bytes in place. data() detaches a shared array, so b must be the sole owner, or the
// wipe would hit a fresh copy and leave the original.
void Borra(QByteArray& b) {
  if (!b.isEmpty()) sodium_memzero(b.data(), static_cast<size_t>(b.size()));
}

class CifradorSodium : public Cifrador {
 public:
  Resultado<QString> EncryptDecrypt(QString& texto, const QString& clave, bool cifrar,
                                    int16_t modo) override {
    if (modo != 1) return FalloCifrado("modo de cifrado no admitido");
    // k lives on the stack until the return, so its destructor wipes the key on every path,
    // including a key that Lee rejects.
    Clave k;
    if (!k.Lee(clave)) return FalloCifrado("la clave no es v\xc3\xa1lida");
    return cifrar ? Cifra(texto, k) : Descifra(texto, k);
  }

 private:
  static Resultado<QString> Cifra(const QString& texto, const Clave& k) {
    QByteArray claro = texto.toUtf8();
    // One buffer holds nonce, ciphertext and tag in that order, which Descifra relies on. "hola"
    // is 4 bytes, so caja takes 24 + 4 + 16 = 44 and the base64 text has 59 characters.
    QByteArray caja(static_cast<qsizetype>(kLargoNonce + claro.size() + kLargoEtiqueta), Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(caja.data());
    randombytes_buf(nonce, kLargoNonce);
    unsigned long long largo = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        nonce + kLargoNonce, &largo, reinterpret_cast<const unsigned char*>(claro.constData()),
        static_cast<unsigned long long>(claro.size()), nullptr, 0, nullptr, nonce, k.datos());
    Borra(claro);
    // This length counts the closing NUL (60 for those 44 bytes), and fromLatin1 below needs it to
    // find the end.
    const size_t largoTexto = sodium_base64_ENCODED_LEN(static_cast<size_t>(caja.size()), kVarianteBase64);
    QByteArray salida(static_cast<qsizetype>(largoTexto), Qt::Uninitialized);
    sodium_bin2base64(salida.data(), largoTexto, nonce, static_cast<size_t>(caja.size()), kVarianteBase64);
    return QString::fromLatin1(salida.constData());
  }

  static Resultado<QString> Descifra(const QString& texto, const Clave& k) {
    const QByteArray b64 = texto.toLatin1();
    // Tests the original text because toLatin1 replaces characters it cannot hold.
    for (QChar c : texto)
      if (c.unicode() > 0x7f) return FalloCifrado("el texto cifrado no es v\xc3\xa1lido");
    QByteArray caja(b64.size(), Qt::Uninitialized);  // base64 never decodes longer
    size_t largoCaja = 0;
    const char* fin = nullptr;
    // No characters are ignored, so a space or line break ends decoding early and fin stops short
    // of the end. Requiring at least 40 bytes keeps the subtraction below from wrapping; exactly
    // 40 is an enciphered empty text.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(caja.data()), static_cast<size_t>(caja.size()),
                          b64.constData(), static_cast<size_t>(b64.size()), nullptr, &largoCaja, &fin,
                          kVarianteBase64) != 0 ||
        fin != b64.constData() + b64.size() || largoCaja < kLargoNonce + kLargoEtiqueta)
      return FalloCifrado("el texto cifrado no es v\xc3\xa1lido");
    const auto* nonce = reinterpret_cast<const unsigned char*>(caja.constData());
    QByteArray claro(static_cast<qsizetype>(largoCaja - kLargoNonce - kLargoEtiqueta), Qt::Uninitialized);
    unsigned long long largo = 0;
    // The tag is verified here, so a wrong key and a changed text cannot be told apart and share
    // one message.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(claro.data()), &largo,
                                                   nullptr, nonce + kLargoNonce, largoCaja - kLargoNonce,
                                                   nullptr, 0, nonce, k.datos()) != 0)
      return FalloCifrado("no se pudo descifrar: la clave no corresponde o el texto fue alterado");
    // Stateless makes a sequence cut off at the end count as an error instead of being held for a
    // next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString resultado = utf8.decode(claro);
    // Only after resultado is built: decode converts at that assignment and reads claro then.
    Borra(claro);
    if (utf8.hasError()) return FalloCifrado("el texto descifrado no es UTF-8");
    return resultado;
  }
};

bool IniciaSodium() {
  // Runs once, on first use, even with several threads. sodium_init gives 1 when the library was
  // already initialised, hence the test for 0 or more.
  static const bool listo = sodium_init() >= 0;
  return listo;
}

}  // namespace

std::unique_ptr<Cifrador> CreaCifradorSodium() {
  // Catalogo::Crea turns this nullptr into its 429 failure, with no cause.
  if (!IniciaSodium()) return nullptr;
  return std::make_unique<CifradorSodium>();
}

}  // namespace zefi
