// Sets an environment variable for one test and puts back what was there.
#pragma once

#include <QByteArray>

#include <cstdlib>
#include <optional>

namespace zefi::pruebas {

class VariableTemporal {
 public:
  VariableTemporal(const char* nombre, const QByteArray& valor) : nombre_(nombre) {
    if (const char* antes = std::getenv(nombre)) antes_ = QByteArray(antes);
    ::setenv(nombre, valor.constData(), 1);
  }
  ~VariableTemporal() {
    if (antes_)
      ::setenv(nombre_, antes_->constData(), 1);
    else
      ::unsetenv(nombre_);
  }
  VariableTemporal(const VariableTemporal&) = delete;
  VariableTemporal& operator=(const VariableTemporal&) = delete;

 private:
  const char* nombre_;
  std::optional<QByteArray> antes_;
};

}  // namespace zefi::pruebas
