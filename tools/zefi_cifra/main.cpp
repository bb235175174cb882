// zefi-cifra: enciphers a text with one of this build's keys, so an
// administrator can write the password field of a connection record, and
// deciphers a date stamp to check it. The text comes on standard input, never
// on the command line, and one trailing line end is dropped.
//
//   zefi-cifra cifra registros   password for field 2 of DatosServerUno/Dos
//   zefi-cifra cifra fecha       text enciphered like "FechaEncript"
//   zefi-cifra descifra fecha    reads a "FechaEncript" value back
//
// Prints the result and a line end; exit 1 on failure, 2 on wrong usage.
#include <sodium.h>

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/claves.h"
#include "settings/fabricas.h"

namespace {

int Uso() {
  std::cerr << "uso: zefi-cifra cifra registros|fecha\n"
               "     zefi-cifra descifra fecha\n"
               "El texto se lee de la entrada est\xc3\xa1ndar.\n";
  return 2;
}

QByteArray LeeEntrada() {
  QByteArray b;
  char bloque[4096];
  size_t n = 0;
  while ((n = std::fread(bloque, 1, sizeof bloque, stdin)) > 0) b.append(bloque, static_cast<qsizetype>(n));
  sodium_memzero(bloque, sizeof bloque);
  if (b.endsWith('\n')) b.chop(b.endsWith("\r\n") ? 2 : 1);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Uso();
  const std::string accion = argv[1], clave = argv[2];
  const bool cifrar = accion == "cifra";
  if (!cifrar && accion != "descifra") return Uso();
  if (clave != "fecha" && !(cifrar && clave == "registros")) return Uso();

  auto cifrador = zefi::CreaCifradorSodium();
  if (!cifrador) {
    std::cerr << "zefi-cifra: no se pudo iniciar el cifrado\n";
    return 1;
  }
  QByteArray entrada = LeeEntrada();
  QString texto = QString::fromUtf8(entrada);
  if (!entrada.isEmpty()) sodium_memzero(entrada.data(), static_cast<size_t>(entrada.size()));
  QString k = clave == "fecha" ? zefi::claves::Fecha() : zefi::claves::Registros();
  zefi::Resultado<QString> r = cifrador->EncryptDecrypt(texto, k, cifrar, 1);
  zefi::claves::Borra(k);
  zefi::claves::Borra(texto);
  if (!r) {
    std::cerr << "zefi-cifra: " << r.fallo().descripcion.toStdString() << '\n';
    return 1;
  }
  std::cout << r.valor().toStdString() << '\n';
  return std::cout.good() ? 0 : 1;
}
