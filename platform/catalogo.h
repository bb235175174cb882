// Creates the outside components from their registered class names.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "platform/componentes.h"
#include "platform/errores.h"

namespace zefi {

namespace clases {
// Text constants here are not inline: each file gets its own copy, so the
// i686 linker never meets two copies of different sizes (the compiler
// aligns some of them more in some files).
const QString kServidorSql = QStringLiteral("SQLDMO.SQLServer");
const QString kLectorRegistro = QStringLiteral("Funciones_ZEFI.cls_Registry");
const QString kCifrador = QStringLiteral("SEGURIDAD.CCrypto");
const QString kEscritorRegistro = QStringLiteral("SysRegistry.clsRegistry");
}  // namespace clases

class Catalogo {
 public:
  // nullptr when the object cannot be created.
  using Fabrica = std::function<std::unique_ptr<Componente>()>;
  // Or a failure whose `causa` says why (the host's code and its meaning).
  using FabricaConCausa = std::function<Resultado<std::unique_ptr<Componente>>()>;

  void Registra(const QString& clase, Fabrica fabrica) {
    fabricas_.insert(clase,
                     [f = std::move(fabrica)]() -> Resultado<std::unique_ptr<Componente>> { return f(); });
  }
  void RegistraConCausa(const QString& clase, FabricaConCausa fabrica) {
    fabricas_.insert(clase, std::move(fabrica));
  }
  void Quita(const QString& clase) { fabricas_.remove(clase); }

  // The files from which this host would load the in-process servers of
  // the installed system's classes, as its registry names them now, each
  // once; none where the components are the program's own. Asked before
  // the first object is created, so that who may change them is told
  // before they run.
  void PonArchivosServidores(std::function<QStringList()> archivos) { archivos_ = std::move(archivos); }
  QStringList ArchivosServidores() const { return archivos_ ? archivos_() : QStringList(); }

  // A new object of the class; a class that is not registered fails with
  // 429, one of another interface with 13. The 429 keeps its usual
  // description (the box shows it) and carries the factory's cause, which
  // is also kept for CreacionesFallidas.
  template <class T>
  Resultado<std::unique_ptr<T>> Crea(const QString& clase) const {
    auto it = fabricas_.constFind(clase);
    if (it == fabricas_.constEnd()) return NoSeCrea(clase, {});
    Resultado<std::unique_ptr<Componente>> creado = (*it)();
    if (!creado) return NoSeCrea(clase, creado.fallo().causa);
    std::unique_ptr<Componente> objeto = std::move(creado).valor();
    if (!objeto) return NoSeCrea(clase, {});
    T* tipado = dynamic_cast<T*>(objeto.get());
    if (tipado == nullptr) return errores::Crea(errores::kTiposNoCoinciden, clase);
    objeto.release();
    return std::unique_ptr<T>(tipado);
  }

  // One line per failed creation so far, in order, without repeats: the
  // class and, when known, why ("Clase: causa"). The program's closing line
  // names them, so an administrator sees why without the box.
  const QStringList& CreacionesFallidas() const { return fallidas_; }

 private:
  Fallo NoSeCrea(const QString& clase, const QString& causa) const {
    Fallo f = errores::Crea(errores::kNoSePuedeCrearObjeto, clase);
    f.causa = causa;
    const QString linea = causa.isEmpty() ? clase : clase + QStringLiteral(": ") + causa;
    if (!fallidas_.contains(linea)) fallidas_ << linea;
    return f;
  }

  QHash<QString, FabricaConCausa> fabricas_;
  std::function<QStringList()> archivos_;
  mutable QStringList fallidas_;
};

}  // namespace zefi
