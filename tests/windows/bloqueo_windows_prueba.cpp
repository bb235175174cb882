// One run per installation on Windows: the Global\ mutex and the holder's
// process number beside it. A mutex belongs to a thread, and the thread
// that holds it may take it again, so the second run is played by another
// thread.
#include "platform/bloqueo.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <cstdio>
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

// The owner of the object `h`, as a SID.
QString DuenoDe(HANDLE h) {
  PSID dueno = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(h, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &dueno, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
    return {};
  wchar_t* texto = nullptr;
  QString r;
  if (::ConvertSidToStringSidW(dueno, &texto)) {
    r = QString::fromWCharArray(texto);
    ::LocalFree(texto);
  }
  ::LocalFree(descriptor);
  return r;
}

// Makes the lock's mutex as another user would, with descriptor `sddl`;
// nothing when the host refuses such a descriptor.
HANDLE MutexDeOtro(const Ajustes& a, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
    return nullptr;
  SECURITY_ATTRIBUTES atributos{sizeof atributos, descriptor, FALSE};
  const HANDLE mutex = ::CreateMutexW(&atributos, FALSE, bloqueo::Donde(a).toStdWString().c_str());
  ::LocalFree(descriptor);
  return mutex;
}

// Any user may make the mutex first. One whose access list keeps
// administration out, or whose owner is another user, is reported as held
// by another user, by the start and by the check alike, and no run takes
// it; once it is gone, a run takes the lock again.
TEST(BloqueoWindows, UnMutexQueHizoOtroUsuarioSeDiceYNoSeToma) {
  const Ajustes a;
  const struct {
    const wchar_t* sddl;
    const char* que;
    QString quien;  // as reported
  } casos[] = {
      {L"D:P(A;;GA;;;S-1-5-21-1-2-3-1001)", "la lista de acceso deja fuera a la administraci\u00f3n",
       QString()},
      {L"O:S-1-5-21-1-2-3-1001D:(A;;GA;;;WD)", "su due\u00f1o es otro usuario",
       QStringLiteral("S-1-5-21-1-2-3-1001")},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    std::optional<bloqueo::Ocupado> toma;
    std::optional<bloqueo::Ocupado> enCurso;
    bool hecho = false;
    std::thread([&] {
      const HANDLE otro = MutexDeOtro(a, c.sddl);
      if (otro == nullptr) return;  // this host sets no foreign owner
      // A host that lets its maker in whatever the list says (Wine) cannot
      // play an access list that keeps administration out.
      // Nor can one that takes no foreign owner (Wine gives its own).
      if (c.quien.isEmpty()) {
        const HANDLE prueba = ::OpenMutexW(MUTEX_ALL_ACCESS, FALSE, bloqueo::Donde(a).toStdWString().c_str());
        if (prueba != nullptr) {
          ::CloseHandle(prueba);
          ::CloseHandle(otro);
          return;
        }
      } else if (DuenoDe(otro) != c.quien) {
        ::CloseHandle(otro);
        return;
      }
      hecho = true;
      std::thread([&] {
        bloqueo::Toma t = bloqueo::TomaInstalacion(a);
        if (const auto* o = std::get_if<Ocupado>(&t)) toma = *o;
        const bloqueo::Vistazo v = bloqueo::EnCurso(a);
        if (const auto* o = std::get_if<Ocupado>(&v)) enCurso = *o;
      }).join();
      ::CloseHandle(otro);
    }).join();
    if (!hecho) {
      std::printf("[ aviso ] %s: este anfitri\u00f3n no lo puede hacer as\u00ed\n", c.que);
      continue;
    }
    ASSERT_TRUE(toma.has_value());
    EXPECT_EQ(toma->ajeno, std::optional<QString>(c.quien));
    EXPECT_FALSE(toma->proceso.has_value());
    ASSERT_TRUE(enCurso.has_value());
    EXPECT_EQ(enCurso->ajeno, std::optional<QString>(c.quien));
    bloqueo::Toma despues = bloqueo::TomaInstalacion(a);
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<Cerrojo>>(despues));
  }
}

bool EnWine() { return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// Where the system gives private namespaces, the lock lives in one bounded
// by Administrators, and an object of the Global\ name that anybody made
// first no longer stops a run. Wine 8 gives none (its boundary descriptor
// is never made, and asking for it must not bring the program down): the
// Global\ names stay.
TEST(BloqueoWindows, EnElEspacioPrivadoUnMutexGlobalDeOtroNoEstorba) {
  const Ajustes a;
  const QString donde = bloqueo::Donde(a);
  const QString global = QStringLiteral("Global\\") + donde.section(u'\\', -1);
  if (EnWine()) {
    EXPECT_EQ(donde, global);
    GTEST_SKIP() << "Wine makes no private namespace";
  }
  ASSERT_TRUE(donde.startsWith(QStringLiteral("ActualizaZEFI2_9_6_1\\ActualizaZEFI2_9_6_1-")))
      << donde.toStdString();
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;GA;;;WD)", SDDL_REVISION_1,
                                                                     &descriptor, nullptr));
  SECURITY_ATTRIBUTES atributos{sizeof atributos, descriptor, FALSE};
  const HANDLE otro = ::CreateMutexW(&atributos, TRUE, global.toStdWString().c_str());
  ::LocalFree(descriptor);
  ASSERT_NE(otro, nullptr);
  const bloqueo::Toma t = bloqueo::TomaInstalacion(a);
  EXPECT_TRUE(std::holds_alternative<std::unique_ptr<Cerrojo>>(t));
  ::CloseHandle(otro);
}

}  // namespace
}  // namespace zefi
