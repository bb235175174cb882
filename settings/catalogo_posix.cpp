#include "platform/ajustes.h"
#include "platform/catalogo.h"
#include "settings/fabricas.h"

namespace zefi {

Catalogo CatalogoReal(const Ajustes& a) {
  Catalogo c;
  const QString reg = a.archivoRegistro;
  const QString plantilla = a.plantillaOdbc;
  const int segundos = a.segundosLogin;
  c.Registra(clases::kServidorSql, [plantilla, segundos] { return CreaServidorOdbc(plantilla, segundos); });
  c.Registra(clases::kLectorRegistro, [reg] { return CreaLectorRegistroReg(reg); });
  c.Registra(clases::kCifrador, [] { return CreaCifradorSodium(); });
  c.Registra(clases::kEscritorRegistro, [reg] { return CreaEscritorRegistroReg(reg); });
  return c;
}

}  // namespace zefi
