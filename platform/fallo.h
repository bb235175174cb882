// Failure values: an error number and a description, as every operation of
// the tool reports them. A failure never crosses the operation that owns it;
// interfaces hand it back as a value and the caller decides.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

namespace zefi {

struct Fallo {
  Fallo() = default;
  Fallo(int32_t n, QString d, QString c = {}) : numero(n), descripcion(std::move(d)), causa(std::move(c)) {}

  int32_t numero = 0;
  QString descripcion;
  // What the host said about why, when the description is a fixed text that
  // a box shows (a component that cannot be created: its HRESULT and what
  // it means). Logged, never shown in a box.
  QString causa;

  // The log text of the operations: "<texto>. Descripción del error: <descripción>",
  // then " (<causa>)" when there is one. `prefijo` is the caller's text
  // without the trailing ". ".
  QString MensajeLog(const QString& prefijo) const {
    QString m = prefijo + QStringLiteral(". Descripci\u00f3n del error: ") + descripcion;
    if (!causa.isEmpty()) m += QStringLiteral(" (") + causa + u')';
    return m;
  }
};

inline bool operator==(const Fallo& a, const Fallo& b) {
  return a.numero == b.numero && a.descripcion == b.descripcion && a.causa == b.causa;
}

// Success, or a failure.
class [[nodiscard]] Estado {
 public:
  Estado() = default;  // success
  Estado(Fallo f) : fallo_(std::move(f)) {}  // NOLINT: a failure converts implicitly
  static Estado Ok() { return {}; }

  bool ok() const { return !fallo_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Fallo& fallo() const { return *fallo_; }

 private:
  std::optional<Fallo> fallo_;
};

// A value, or a failure.
template <class T>
class [[nodiscard]] Resultado {
 public:
  Resultado(T valor) : v_(std::in_place_index<0>, std::move(valor)) {}  // NOLINT
  Resultado(Fallo f) : v_(std::in_place_index<1>, std::move(f)) {}      // NOLINT
  Resultado(const Estado& e) : v_(std::in_place_index<1>, e.fallo()) {}  // NOLINT: only failed ones

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& valor() & { return std::get<0>(v_); }
  const T& valor() const& { return std::get<0>(v_); }
  T&& valor() && { return std::get<0>(std::move(v_)); }
  const Fallo& fallo() const { return std::get<1>(v_); }
  Estado estado() const { return ok() ? Estado() : Estado(fallo()); }

 private:
  std::variant<T, Fallo> v_;
};

}  // namespace zefi
