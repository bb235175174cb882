// Creates the outside components from their registered class names.
#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

#include "platform/errores.h"
#include "settings/componentes.h"

namespace zefi {

struct Ajustes;

namespace clases {
inline const QString kServidorSql = QStringLiteral("SQLDMO.SQLServer");
inline const QString kLectorRegistro = QStringLiteral("Funciones_ZEFI.cls_Registry");
inline const QString kCifrador = QStringLiteral("SEGURIDAD.CCrypto");
inline const QString kEscritorRegistro = QStringLiteral("SysRegistry.clsRegistry");
}  // namespace clases

class Catalogo {
 public:
  using Fabrica = std::function<std::unique_ptr<Componente>()>;

  // The real components of this host, configured by `ajustes`.
  static Catalogo Real(const Ajustes& ajustes);

  void Registra(const QString& clase, Fabrica fabrica) { fabricas_.insert(clase, std::move(fabrica)); }
  void Quita(const QString& clase) { fabricas_.remove(clase); }

  // A new object of the class; a class that is not registered fails with
  // 429, one of another interface with 13.
  template <class T>
  Resultado<std::unique_ptr<T>> Crea(const QString& clase) const {
    auto it = fabricas_.constFind(clase);
    if (it == fabricas_.constEnd()) return errores::Crea(errores::kNoSePuedeCrearObjeto, clase);
    std::unique_ptr<Componente> objeto = (*it)();
    if (!objeto) return errores::Crea(errores::kNoSePuedeCrearObjeto, clase);
    T* tipado = dynamic_cast<T*>(objeto.get());
    if (tipado == nullptr) return errores::Crea(errores::kTiposNoCoinciden, clase);
    objeto.release();
    return std::unique_ptr<T>(tipado);
  }

 private:
  QHash<QString, Fabrica> fabricas_;
};

}  // namespace zefi
