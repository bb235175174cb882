// The real components of this host, as the catalog creates them.
#pragma once

#include <QString>

#include <memory>

#include "platform/catalogo.h"
#include "platform/componentes.h"

namespace zefi {

struct Ajustes;

// The catalog of this host's real components, configured by `ajustes`.
Catalogo CatalogoReal(const Ajustes& ajustes);

// Registry reader and writer over a registry export file (.reg).
std::unique_ptr<LectorRegistro> CreaLectorRegistroReg(const QString& archivoReg);
std::unique_ptr<EscritorRegistro> CreaEscritorRegistroReg(const QString& archivoReg);

// Cipher on libsodium.
std::unique_ptr<Cifrador> CreaCifradorSodium();

// Server object on ODBC: `plantilla` is the connection string template.
std::unique_ptr<ServidorSql> CreaServidorOdbc(const QString& plantilla, int segundosLogin);

}  // namespace zefi
