// An in-memory host for tests: files live in a map keyed by their
// Windows-form path (letter case ignored), every call is recorded, and any
// one operation can be told to fail.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QSet>

#include <functional>
#include <optional>
#include <vector>

#include "platform/codigo_pagina.h"
#include "platform/entorno.h"

namespace zefi {

class EntornoMemoria : public Entorno {
 public:
  struct Inicio {
    QString ruta;
    QByteArray contenido;  // the file's bytes when it was started
  };

  EntornoMemoria();

  // Files and folders. A file's folder is its path up to the last "\"; the
  // empty folder (the current one) always exists. Putting a file makes its
  // folder exist.
  void PonArchivo(const QString& ruta, const QByteArray& bytes, bool oculto = false,
                  bool soloLectura = false);
  void PonTexto(const QString& ruta, const QString& texto) { PonArchivo(ruta, codigo_.Codifica(texto)); }
  void PonCarpeta(const QString& carpeta);  // with or without its final "\"
  std::optional<QByteArray> Archivo(const QString& ruta) const;
  QString Texto(const QString& ruta) const;  // decoded; empty when missing
  QStringList Archivos() const;              // every file's path

  // Every call, as "Operacion ruta" (or the operation alone), in order.
  const QStringList& Llamadas() const { return llamadas_; }

  // The next `veces` calls of `operacion` ("ExisteArchivo", "LongitudArchivo",
  // "AbreLectura", "LeeLinea", "CreaArchivo", "AgregaArchivo", "BorraArchivo",
  // "IniciaLote", "PruebaLote", "NombreEquipo") fail with `fallo`; -1 for every call.
  // "LeeLinea" counts the lines read from the readers this host hands out.
  void FallaEn(const QString& operacion, Fallo fallo, int veces = -1);

  // Asked first at the start of every call above, with the call as
  // Llamadas records it ("LeeLinea ruta" for a line); a failure it gives is
  // the call's. Lets a test count every call that can fail and fail any one.
  using Interceptor = std::function<std::optional<Fallo>(const QString& llamada)>;
  void PonInterceptor(Interceptor interceptor) { interceptor_ = std::move(interceptor); }

  void PonAhora(const QDateTime& ahora) { ahora_ = ahora; }
  void PonSeparadorFecha(QChar c) { separador_ = c; }
  void PonNombreEquipo(const QString& nombre) { nombreEquipo_ = nombre; }
  void PonInterprete(TipoInterprete t) { interprete_ = t; }
  void PonRegsvr32(const QString& regsvr32) { regsvr32_ = regsvr32; }
  void PonOtrosQuePuedenCambiar(const QString& ruta, const QStringList& otros) { otros_[ruta] = otros; }

  const std::vector<Inicio>& Iniciados() const { return iniciados_; }
  // Ends every started script: each is deleted unless read-only or replaced
  // since.
  void TerminaIniciados();

  bool ExisteArchivo(const QString& ruta) override;
  Resultado<int64_t> LongitudArchivo(const QString& ruta) override;
  Resultado<std::unique_ptr<LectorLineas>> AbreLectura(const QString& ruta) override;
  Estado CreaArchivo(const QString& ruta, const QString& texto) override;
  Resultado<QString> AgregaArchivo(const QString& ruta, const QString& texto) override;
  Estado BorraArchivo(const QString& ruta) override;
  TipoInterprete Interprete() override { return interprete_; }
  std::optional<QByteArray> CodificaLote(QStringView texto) override { return codigo_.CodificaExacto(texto); }
  Estado IniciaLote(const QString& ruta, const QByteArray& bytes) override;
  Estado PruebaLote(const QString& ruta) override;
  // Recorded as "EsperaLotes"; the started scripts end, as TerminaIniciados.
  void EsperaLotes(std::chrono::milliseconds limite) override;
  QString Regsvr32() override { return regsvr32_; }
  QStringList OtrosQuePuedenCambiar(const QString& ruta) override { return otros_.value(ruta); }
  QDateTime Ahora() override;
  QChar SeparadorFecha() override;
  Resultado<QString> NombreEquipo() override;
  QString RutaAnfitrion(const QString& ruta) override { return ruta; }  // no host behind it

  // The failure of this call, if one is due: the interceptor's, else one
  // that FallaEn programmed. For the readers this host hands out, too.
  std::optional<Fallo> FalloPendiente(const QString& operacion, const QString& ruta = {});

 private:
  struct Archivo_ {
    QString ruta;
    QByteArray bytes;
    bool oculto = false;
    bool soloLectura = false;
  };
  struct FalloProgramado {
    Fallo fallo;
    int veces;
  };
  static QString Clave(const QString& ruta) { return ruta.toUpper(); }
  static QString CarpetaDe(const QString& ruta);
  bool ExisteCarpeta(const QString& carpeta) const;
  void Anota(const QString& operacion, const QString& ruta = {});

  CodigoPagina codigo_;
  QMap<QString, Archivo_> archivos_;
  QSet<QString> carpetas_;
  QStringList llamadas_;
  QHash<QString, FalloProgramado> fallos_;
  Interceptor interceptor_;
  std::vector<Inicio> iniciados_;
  QDateTime ahora_;
  QChar separador_ = u'/';
  QString nombreEquipo_ = QStringLiteral("SERVIDOR");
  TipoInterprete interprete_ = TipoInterprete::kCmd;
  QString regsvr32_ = QStringLiteral("regsvr32");
  QHash<QString, QStringList> otros_;
};

}  // namespace zefi
