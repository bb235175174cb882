#include "platform/ajustes.h"
#include "platform/catalogo.h"
#include "settings/componentes_com.h"
#include "settings/fabricas.h"

namespace zefi {

namespace {

// Moves ownership up to the base pointer that the catalogue stores; a failure passes through with
// its causa.
template <class T>
Resultado<std::unique_ptr<Componente>> ComoComponente(Resultado<std::unique_ptr<T>> r) {
  if (!r) return r.fallo();
  return std::unique_ptr<Componente>(std::move(r).valor());
}

}  // namespace

Catalogo CatalogoReal(const Ajustes& a) {
  Catalogo c;
  const QString plantilla = a.plantillaOdbc;
  const int segundos = a.segundosLogin;
  // A failed login names its driver (ServidorOdbc): which one the
  // installation has decides what it can speak (strict encryption, TLS 1.2).
  c.Registra(clases::kServidorSql, [plantilla, segundos] { return CreaServidorOdbc(plantilla, segundos); });
  // The installed system's own components, as it registered them.
  c.RegistraConCausa(clases::kLectorRegistro,
                     [] { return ComoComponente(CreaLectorRegistroCom(clases::kLectorRegistro)); });
  c.RegistraConCausa(clases::kCifrador, [] { return ComoComponente(CreaCifradorCom(clases::kCifrador)); });
  c.RegistraConCausa(clases::kEscritorRegistro,
                     [] { return ComoComponente(CreaEscritorRegistroCom(clases::kEscritorRegistro)); });
  c.PonArchivosServidores([] {
    return ArchivosServidoresCom({clases::kLectorRegistro, clases::kCifrador, clases::kEscritorRegistro});
  });
  return c;
}

}  // namespace zefi
