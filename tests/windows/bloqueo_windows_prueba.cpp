// One run per installation on Windows: the Global\ mutex and the holder's
// process number beside it. A mutex belongs to a thread, and the thread
// that holds it may take it again, so the second run is played by another
// thread.
#include "platform/bloqueo.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <thread>
#include <variant>

namespace zefi {
namespace {

using bloqueo::Cerrojo;
using bloqueo::Ocupado;

// What a start on another thread finds, and whether the check-only look
// sees a run.
struct Visto {
  bool tomado = false;
  std::optional<Ocupado> ocupado;
  bool enCurso = false;
};

Visto DesdeOtroHilo(const Ajustes& a) {
  Visto v;
  std::thread([&] {
    v.enCurso = std::holds_alternative<Ocupado>(bloqueo::EnCurso(a));
    bloqueo::Toma t = bloqueo::TomaInstalacion(a);
    v.tomado = std::holds_alternative<std::unique_ptr<Cerrojo>>(t);
    if (const auto* o = std::get_if<Ocupado>(&t)) v.ocupado = *o;
  }).join();
  return v;
}

TEST(BloqueoWindows, UnaCorridaLoTomaYOtraLoEncuentraConSuProceso) {
  const Ajustes a;
  EXPECT_TRUE(bloqueo::Donde(a).startsWith(QStringLiteral("Global\\ActualizaZEFI2_9_6_1-")));
  EXPECT_EQ(bloqueo::Donde(a).size(), QStringLiteral("Global\\ActualizaZEFI2_9_6_1-").size() + 16);

  bloqueo::Toma primera = bloqueo::TomaInstalacion(a);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Cerrojo>>(primera));
  const Visto ocupada = DesdeOtroHilo(a);
  EXPECT_TRUE(ocupada.enCurso);
  EXPECT_FALSE(ocupada.tomado);
  ASSERT_TRUE(ocupada.ocupado);
  EXPECT_EQ(ocupada.ocupado->proceso, std::optional<int64_t>(::GetCurrentProcessId()));

  primera = Ocupado{};  // let go
  const Visto libre = DesdeOtroHilo(a);
  EXPECT_FALSE(libre.enCurso);
  EXPECT_TRUE(libre.tomado);
}

TEST(BloqueoWindows, UnaCorridaQueTerminoSinSoltarloLoDejaAbandonadoYSeToma) {
  const Ajustes a;
  // Taken on a thread that ends holding it: the mutex is abandoned.
  std::thread([&] {
    bloqueo::Toma t = bloqueo::TomaInstalacion(a);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Cerrojo>>(t));
    std::get<std::unique_ptr<Cerrojo>>(t).release();  // as a process killed while holding it
  }).join();
  bloqueo::Toma t = bloqueo::TomaInstalacion(a);
  EXPECT_TRUE(std::holds_alternative<std::unique_ptr<Cerrojo>>(t));
}

}  // namespace
}  // namespace zefi
