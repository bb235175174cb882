#include "platform/ajustes.h"
#include "settings/catalogo.h"
#include "settings/componentes_com.h"
#include "settings/fabricas.h"

namespace zefi {

Catalogo Catalogo::Real(const Ajustes& a) {
  Catalogo c;
  const QString plantilla = a.plantillaOdbc;
  const int segundos = a.segundosLogin;
  c.Registra(clases::kServidorSql, [plantilla, segundos] { return CreaServidorOdbc(plantilla, segundos); });
  // The installed system's own components, as it registered them.
  c.Registra(clases::kLectorRegistro, [] { return CreaLectorRegistroCom(clases::kLectorRegistro); });
  c.Registra(clases::kCifrador, [] { return CreaCifradorCom(clases::kCifrador); });
  c.Registra(clases::kEscritorRegistro, [] { return CreaEscritorRegistroCom(clases::kEscritorRegistro); });
  return c;
}

}  // namespace zefi
