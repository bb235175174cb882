// A host that forwards every service to another one, so that a host that
// changes a few services (the check-only start's, a test's) overrides only
// those, as leveldb's EnvWrapper.
#pragma once

#include "platform/entorno.h"

namespace zefi {

class EntornoEnvoltorio : public Entorno {
 public:
  // `base` must outlive this object.
  explicit EntornoEnvoltorio(Entorno& base) : base_(base) {}

  bool ExisteArchivo(const QString& ruta) override { return base_.ExisteArchivo(ruta); }
  Resultado<int64_t> LongitudArchivo(const QString& ruta) override { return base_.LongitudArchivo(ruta); }
  Resultado<std::unique_ptr<LectorLineas>> AbreLectura(const QString& ruta) override {
    return base_.AbreLectura(ruta);
  }
  Estado CreaArchivo(const QString& ruta, const QString& texto) override {
    return base_.CreaArchivo(ruta, texto);
  }
  Resultado<QString> AgregaArchivo(const QString& ruta, const QString& texto) override {
    return base_.AgregaArchivo(ruta, texto);
  }
  // AgregaArchivoPorTrozos is the base class's, which joins the pieces and
  // calls AgregaArchivo: a wrapper that overrides AgregaArchivo gets every
  // text that way.
  std::vector<Desvio> Desvios() const override { return base_.Desvios(); }
  Estado BorraArchivo(const QString& ruta) override { return base_.BorraArchivo(ruta); }
  TipoInterprete Interprete() override { return base_.Interprete(); }
  std::optional<QByteArray> CodificaLote(QStringView texto) override { return base_.CodificaLote(texto); }
  Estado IniciaLote(const QString& ruta, const QByteArray& bytes) override {
    return base_.IniciaLote(ruta, bytes);
  }
  void EsperaLotes(std::chrono::milliseconds limite) override { base_.EsperaLotes(limite); }
  QString Regsvr32() override { return base_.Regsvr32(); }
  QStringList OtrosQuePuedenCambiar(const QString& ruta) override {
    return base_.OtrosQuePuedenCambiar(ruta);
  }
  Estado PruebaLote(const QString& ruta) override { return base_.PruebaLote(ruta); }
  QDateTime Ahora() override { return base_.Ahora(); }
  QChar SeparadorFecha() override { return base_.SeparadorFecha(); }
  Resultado<QString> NombreEquipo() override { return base_.NombreEquipo(); }
  QString RutaAnfitrion(const QString& ruta) override { return base_.RutaAnfitrion(ruta); }

 private:
  Entorno& base_;
};

}  // namespace zefi
