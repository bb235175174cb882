#include "platform/ajustes.h"
#include "platform/catalogo.h"
#include "settings/componentes_com.h"
#include "settings/fabricas.h"

namespace zefi {

namespace {

template <class T>
Resultado<std::unique_ptr<Componente>> ComoComponente(Resultado<std::unique_ptr<T>> r) {
  if (!r) return r.fallo();
  return std::unique_ptr<Componente>(std::move(r).valor());
}

// The driver that `plantilla` names (DRIVER=...), without its braces.
QString Controlador(const QString& plantilla) {
  const qsizetype i = plantilla.indexOf(QStringLiteral("DRIVER="), 0, Qt::CaseInsensitive);
  if (i < 0) return {};
  const qsizetype inicio = i + 7;
  if (plantilla.mid(inicio, 1) == QStringLiteral("{")) {
    const qsizetype fin = plantilla.indexOf(u'}', inicio);
    return plantilla.mid(inicio + 1, fin < 0 ? -1 : fin - inicio - 1);
  }
  const qsizetype fin = plantilla.indexOf(u';', inicio);
  return plantilla.mid(inicio, fin < 0 ? -1 : fin - inicio);
}

// A failed login names the driver that tried it: which one the
// installation has decides what it can speak (strict encryption, TLS 1.2).
class ServidorConControlador : public ServidorSql {
 public:
  ServidorConControlador(std::unique_ptr<ServidorSql> base, QString controlador)
      : base_(std::move(base)), controlador_(std::move(controlador)) {}

  Estado Connect(const QString& servidor, const QString& login, const QString& clave) override {
    Estado e = base_->Connect(servidor, login, clave);
    if (e || controlador_.isEmpty()) return e;
    Fallo f = e.fallo();
    f.descripcion += QStringLiteral(" (controlador ODBC: ") + controlador_ + u')';
    return f;
  }
  Resultado<std::unique_ptr<BasesDatos>> Databases() override { return base_->Databases(); }
  Estado DisConnect() override { return base_->DisConnect(); }
  int32_t NetPacketSize() override { return base_->NetPacketSize(); }
  void Detiene() override { base_->Detiene(); }
  void Cancela() override { base_->Cancela(); }

 private:
  std::unique_ptr<ServidorSql> base_;
  QString controlador_;
};

}  // namespace

Catalogo CatalogoReal(const Ajustes& a) {
  Catalogo c;
  const QString plantilla = a.plantillaOdbc;
  const int segundos = a.segundosLogin;
  c.Registra(clases::kServidorSql, [plantilla, segundos] {
    return std::unique_ptr<ServidorSql>(std::make_unique<ServidorConControlador>(
        CreaServidorOdbc(plantilla, segundos), Controlador(plantilla)));
  });
  // The installed system's own components, as it registered them.
  c.RegistraConCausa(clases::kLectorRegistro,
                     [] { return ComoComponente(CreaLectorRegistroCom(clases::kLectorRegistro)); });
  c.RegistraConCausa(clases::kCifrador, [] { return ComoComponente(CreaCifradorCom(clases::kCifrador)); });
  c.RegistraConCausa(clases::kEscritorRegistro,
                     [] { return ComoComponente(CreaEscritorRegistroCom(clases::kEscritorRegistro)); });
  return c;
}

}  // namespace zefi
