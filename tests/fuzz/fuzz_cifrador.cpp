// The sodium cipher with a fixed key. Deciphering any text fails or gives a
// valid text; enciphering then deciphering gives the text back; the
// enciphered text fits a connection record, and changing one of its
// characters makes deciphering fail.
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "exige.h"
#include "settings/fabricas.h"

namespace {

const QString kClave = QStringLiteral("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
const QString kAlfabeto = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t largo) {
  static const std::unique_ptr<zefi::Cifrador> cifrador = zefi::CreaCifradorSodium();
  ZEFI_EXIGE(cifrador, QStringLiteral("sin libsodium"));
  QString texto = QString::fromUtf8(reinterpret_cast<const char*>(datos), static_cast<qsizetype>(largo));
  const QString original = texto;

  auto claro = cifrador->EncryptDecrypt(texto, kClave, false, 1);
  ZEFI_EXIGE(texto == original, QStringLiteral("la entrada cambi\u00f3"));
  if (claro) ZEFI_EXIGE(QStringView(claro.valor()).isValidUtf16(), claro.valor());

  auto cifrado = cifrador->EncryptDecrypt(texto, kClave, true, 1);
  ZEFI_EXIGE(cifrado.ok(), cifrado.fallo().descripcion);
  QString c = cifrado.valor();
  for (QChar ch : c) ZEFI_EXIGE(kAlfabeto.contains(ch), c);
  auto vuelta = cifrador->EncryptDecrypt(c, kClave, false, 1);
  ZEFI_EXIGE(vuelta.ok(), vuelta.fallo().descripcion);
  ZEFI_EXIGE(vuelta.valor() == original, vuelta.valor());

  // The last character may carry unused bits, so only earlier ones are changed.
  const qsizetype i = static_cast<qsizetype>(largo % static_cast<size_t>(c.size() - 1));
  const qsizetype j = kAlfabeto.indexOf(c[i]);
  c[i] = kAlfabeto[(j + 1 + static_cast<qsizetype>(largo % 63)) % 64];
  auto alterado = cifrador->EncryptDecrypt(c, kClave, false, 1);
  ZEFI_EXIGE(!alterado.ok(), QStringLiteral("texto alterado descifrado: ") + c);
  return 0;
}
