// The libsodium cipher: deciphering undoes enciphering, and anything that
// is not exactly what was enciphered with that key fails.
#include <gtest/gtest.h>

#include <QSet>

#include "platform/errores.h"
#include "settings/fabricas.h"

namespace zefi {
namespace {

// Exercises the cipher through two helpers, Cifra and Descifra, which make a new cipher for each
// call and differ only in the direction flag. Because of that, a round trip also shows that
// nothing but the text and the key has to be carried from one cipher object to another. The
// failure tests hand their results to EsperaFalloCifrado, which checks the error number and that
// the message gives away neither the text nor the key.
const QString kClave = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
const QString kOtraClave = QStringLiteral("ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100");

Resultado<QString> Cifra(QString texto, const QString& clave = kClave, int16_t modo = 1) {
  return CreaCifradorSodium()->EncryptDecrypt(texto, clave, true, modo);
}
Resultado<QString> Descifra(QString texto, const QString& clave = kClave, int16_t modo = 1) {
  return CreaCifradorSodium()->EncryptDecrypt(texto, clave, false, modo);
}

void EsperaFalloCifrado(const Resultado<QString>& r, const QString& secreto) {
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.fallo().numero, errores::kErrorCifrado);
  EXPECT_FALSE(r.fallo().descripcion.isEmpty());
  // An empty string is contained in every string, so the check would fail for an empty secret
  // whatever the message said.
  if (!secreto.isEmpty()) {
    EXPECT_FALSE(r.fallo().descripcion.contains(secreto));
  }
  EXPECT_FALSE(r.fallo().descripcion.contains(kClave));
}

TEST(CifradorSodium, DescifrarDeshaceCifrar) {
  const QString textos[] = {QString(), QStringLiteral("01/02/2024"),
                            QStringLiteral("contrase\u00f1a|con \"comillas\" \\ y blancos "),
                            QString(500, u'x'), QStringLiteral("\U0001F600 \u20ac")};
  for (const QString& t : textos) {
    SCOPED_TRACE(t.left(20).toStdString());
    Resultado<QString> c = Cifra(t);
    ASSERT_TRUE(c.ok());
    EXPECT_NE(c.valor(), t);
    // Connection records join their fields with bars, so a bar inside the enciphered password
    // would shift the fields after it.
    EXPECT_FALSE(c.valor().contains(u'|'));
    // The accepted range is 0x21 to 0x7E, printable ASCII without the blank, so the result has the
    // same characters in any ASCII-based code page.
    for (QChar ch : c.valor()) EXPECT_TRUE(ch.unicode() > 0x20 && ch.unicode() < 0x7f) << int(ch.unicode());
    Resultado<QString> d = Descifra(c.valor());
    ASSERT_TRUE(d.ok()) << d.fallo().descripcion.toStdString();
    EXPECT_EQ(d.valor(), t);
  }
}

TEST(CifradorSodium, CadaCifradoLlevaSuPropioNonceYNoTocaElTexto) {
  QSet<QString> vistos;
  for (int i = 0; i < 5; ++i) vistos.insert(Cifra(QStringLiteral("igual")).valor());
  // Same text and same key five times: any repeated result would shrink the set below five.
  EXPECT_EQ(vistos.size(), 5);

  QString texto = QStringLiteral("sin cambios");
  auto cifrador = CreaCifradorSodium();
  ASSERT_TRUE(cifrador->EncryptDecrypt(texto, kClave, true, 1).ok());
  EXPECT_EQ(texto, QStringLiteral("sin cambios"));
}

TEST(CifradorSodium, OtraClaveOTextoAlteradoFallan) {
  const QString secreto = QStringLiteral("secreto123");
  const QString c = Cifra(secreto).valor();
  EsperaFalloCifrado(Descifra(c, kOtraClave), secreto);

  QString cambiado = c;
  // The replacement depends on the character found there, so the text really changes even if the
  // middle one is already an A.
  cambiado[c.size() / 2] = cambiado[c.size() / 2] == u'A' ? u'B' : u'A';
  const QString alterados[] = {cambiado,
                               c.chopped(1),
                               c + u'A',
                               c.mid(4),
                               QString(),
                               QStringLiteral("***"),
                               c.left(10) + u'|' + c.mid(10),
                               c + QStringLiteral("=="),
                               QStringLiteral("\u00f1") + c};
  for (const QString& a : alterados) {
    SCOPED_TRACE(a.toStdString());
    EsperaFalloCifrado(Descifra(a), secreto);
  }
}

TEST(CifradorSodium, ClavesMalFormadasYOtrosModosFallan) {
  // A valid key is exactly 64 lowercase hexadecimal digits. The cases break that one way at a
  // time: empty, 63 digits, 65 digits, capitals, a letter beyond f, a blank and a non-ASCII
  // letter.
  const QString claves[] = {QString(),
                            kClave.left(63),
                            kClave + u'0',
                            kClave.toUpper(),
                            kClave.left(63) + u'g',
                            kClave.left(62) + QStringLiteral(" 0"),
                            kClave.left(63) + QStringLiteral("\u00e1")};
  for (const QString& k : claves) {
    SCOPED_TRACE(k.toStdString());
    EsperaFalloCifrado(Cifra(QStringLiteral("texto"), k), QStringLiteral("texto"));
    // The text is enciphered with the good key first, so the failure can only come from the
    // malformed key.
    EsperaFalloCifrado(Descifra(Cifra(QStringLiteral("texto")).valor(), k), QStringLiteral("texto"));
    if (!k.isEmpty()) {
      Resultado<QString> r = Cifra(QStringLiteral("texto"), k);
      EXPECT_FALSE(r.fallo().descripcion.contains(k));
    }
  }
  for (int16_t modo : {int16_t(0), int16_t(2), int16_t(-1)}) {
    SCOPED_TRACE(modo);
    EsperaFalloCifrado(Cifra(QStringLiteral("texto"), kClave, modo), QStringLiteral("texto"));
    EsperaFalloCifrado(Descifra(Cifra(QStringLiteral("texto")).valor(), kClave, modo),
                       QStringLiteral("texto"));
  }
}

}  // namespace
}  // namespace zefi
