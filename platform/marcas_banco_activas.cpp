/*
 * Marks go into one table in memory and reach the file together in EscribeMarcas, so Marca itself
 * does no file work; Empieza and Termina append their own lines directly. All four share the one
 * Marcas object that Estado builds on first use, when both variables are read. Marks take the
 * system clock, so the launcher's epoch time can be subtracted from them, while the run takes the
 * steady clock, which a change of the system's time does not move.
 */
#include "platform/marcas_banco.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

namespace zefi::banco {
namespace {

using Reloj = std::chrono::system_clock;  // the launcher's clock, too

struct Marcas {
  const char* archivo = std::getenv("ZEFI_BANCO_MARCAS");
  const char* lanzado = std::getenv("ZEFI_BANCO_LANZADO");
  std::array<std::pair<const char*, Reloj::time_point>, 32> marcas{};
  std::atomic<int> cuenta{0};
  std::atomic<bool> escritas{false};
  std::optional<std::chrono::steady_clock::time_point> empezado;
};

// "S.F" or "S,F" (the shell writes its locale's point), without strtod,
// which reads the locale's.
double Segundos(const char* texto) {
  // "12,25" gives entero 12, then 2 * 0.1 + 5 * 0.01 = 0.25, so 12.25. Reading stops at the first
  // other character.
  double entero = 0, fraccion = 0, peso = 1;
  const char* p = texto;
  for (; *p >= '0' && *p <= '9'; ++p) entero = entero * 10 + (*p - '0');
  if (*p == '.' || *p == ',')
    for (++p; *p >= '0' && *p <= '9'; ++p) fraccion += (*p - '0') * (peso /= 10);
  return entero + fraccion;
}

Marcas& Estado() {
  static Marcas m;
  return m;
}

bool Activas(const Marcas& m) { return m.archivo != nullptr && *m.archivo != '\0'; }

void Agrega(const Marcas& m, const char* linea) {
  std::FILE* f = std::fopen(m.archivo, "a");
  if (f == nullptr) return;
  std::fprintf(f, "%s\n", linea);
  std::fclose(f);
}

}  // namespace

void Marca(const char* fase) {
  Marcas& m = Estado();
  if (!Activas(m) || m.escritas) return;
  // Each caller gets its own slot; cuenta goes on rising past 32, so EscribeMarcas has to clamp
  // it.
  const int i = m.cuenta.fetch_add(1);
  if (i < static_cast<int>(m.marcas.size())) m.marcas[static_cast<size_t>(i)] = {fase, Reloj::now()};
}

void EscribeMarcas() {
  Marcas& m = Estado();
  if (!Activas(m) || m.escritas.exchange(true)) return;
  const int n = std::min(m.cuenta.load(), static_cast<int>(m.marcas.size()));
  if (n == 0) return;
  double origen = std::chrono::duration<double>(m.marcas[0].second.time_since_epoch()).count();
  if (m.lanzado != nullptr && *m.lanzado != '\0') origen = Segundos(m.lanzado);
  std::FILE* f = std::fopen(m.archivo, "a");
  if (f == nullptr) return;
  for (int i = 0; i < n; ++i) {
    const auto& [fase, cuando] = m.marcas[static_cast<size_t>(i)];
    std::fprintf(f, "fase %s segundos=%.6f\n", fase,
                 std::chrono::duration<double>(cuando.time_since_epoch()).count() - origen);
  }
  std::fclose(f);
}

void Empieza(const char* linea) {
  Marcas& m = Estado();
  if (!Activas(m)) return;
  Agrega(m, linea);
  // Read after the append, so the time spent writing the line is not counted.
  m.empezado = std::chrono::steady_clock::now();
}

void Termina(const char* nombre) {
  Marcas& m = Estado();
  if (!Activas(m) || !m.empezado) return;
  const double segundos =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - *m.empezado).count();
  // Further calls write nothing until the next Empieza.
  m.empezado.reset();
  char linea[128];
  std::snprintf(linea, sizeof linea, "%s segundos=%.6f", nombre, segundos);
  Agrega(m, linea);
}

}  // namespace zefi::banco
