#include "records/fecha_encriptada.h"

#include "platform/claves.h"
#include "platform/fechas.h"
#include "records/log.h"

namespace zefi {

void EncriptaFecha(Contexto& c) {
  auto cifrador = c.catalogo.Crea<Cifrador>(clases::kCifrador);
  if (!cifrador) return RegistraFallo(c, QStringLiteral("Error en EncriptaFecha"), cifrador.fallo());

  QString fecha = fechas::FechaConSeparador(c.entorno.Ahora().date(), c.entorno.SeparadorFecha());
  auto cifrada = cifrador.valor()->EncryptDecrypt(fecha, claves::Fecha(), true, 1);
  if (!cifrada) return RegistraFallo(c, QStringLiteral("Error en EncriptaFecha"), cifrada.fallo());

  // A writer failure is logged and flagged inside; the cipher is released here either way.
  escribeValorEnRegistry(c, cifrada.valor());
}

void escribeValorEnRegistry(Contexto& c, QString pstrValor) {
  auto escritor = c.catalogo.Crea<EscritorRegistro>(clases::kEscritorRegistro);
  if (!escritor) return RegistraFallo(c, QStringLiteral("Error en escribeValorEnRegistry"), escritor.fallo());

  QString seccion = QStringLiteral("ZEFI");
  QString nombre = QStringLiteral("FechaEncript");
  if (Estado e = escritor.valor()->WriteRegistry(seccion, nombre, pstrValor); !e)
    RegistraFallo(c, QStringLiteral("Error en escribeValorEnRegistry"), e.fallo());
}

}  // namespace zefi
