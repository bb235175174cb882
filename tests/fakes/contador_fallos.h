// One time line of every call that can fail, host operations and component
// calls alike, and one switch to make any single one of them fail. The
// in-memory host and the fake components ask it at the entry of each such
// call.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

#include "platform/fallo.h"

namespace zefi::pruebas {

class ContadorFallos {
 public:
  // Call number `n`, counted from 1, fails with `fallo`. With `tipo`, only
  // calls of that kind (the first word of the call, as in "ExecuteImmediate")
  // count towards n. n = 0: nothing fails.
  void FallaLlamada(int n, Fallo fallo, QString tipo = {}) {
    n_ = n;
    fallo_ = std::move(fallo);
    tipo_ = std::move(tipo);
  }

  // At the entry of a call, described as "Operacion detalle": its failure
  // when it is the chosen one.
  std::optional<Fallo> Consulta(const QString& llamada) {
    llamadas_ << llamada;
    if (n_ == 0 || (!tipo_.isEmpty() && Tipo(llamada) != tipo_) || ++vistas_ != n_) return std::nullopt;
    fallada_ = llamadas_.size() - 1;
    return fallo_;
  }

  // Every call asked about, in order.
  const QStringList& Llamadas() const { return llamadas_; }
  // Where in Llamadas the failed call stands, once one has failed.
  std::optional<qsizetype> Fallada() const { return fallada_; }

  static QString Tipo(const QString& llamada) { return llamada.section(u' ', 0, 0); }

 private:
  int n_ = 0;
  Fallo fallo_;
  QString tipo_;
  int vistas_ = 0;
  QStringList llamadas_;
  std::optional<qsizetype> fallada_;
};

}  // namespace zefi::pruebas
