// The enciphered date stamp "FechaEncript" left for the installed system.
#pragma once

#include <QString>

#include "records/contexto.h"

namespace zefi {

// Enciphers today's date ("dd/MM/yyyy" with the regional separator) with the
// date-stamp key and stores it with escribeValorEnRegistry.
void EncriptaFecha(Contexto& c);

// Stores `pstrValor` as "FechaEncript" of section "ZEFI" through the
// registry writer component.
void escribeValorEnRegistry(Contexto& c, QString pstrValor);

}  // namespace zefi
