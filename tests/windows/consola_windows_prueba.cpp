// The Windows console layer (console/consola_windows.cpp) under Wine:
// whether a window can be seen, the code page of redirected output, Qt's
// plugin folders once loads are limited, and the check of a delay-loaded
// DLL against the program's descriptors (platform/diferidas_windows.h).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

#include "console/consola.h"
#include "console/consola_windows.h"
#include "platform/diferidas_windows.h"
#include "platform/errores.h"

namespace zefi::consola {
namespace {

// A descriptor as dlltool writes one, in this program's own image, naming
// KERNEL32.dll with the functions given.
struct PorNombre {  // IMAGE_IMPORT_BY_NAME with room for the name
  WORD pista;
  char nombre[32];
};
DWORD Rva(const void* p) {
  return static_cast<DWORD>(reinterpret_cast<const char*>(p) -
                            reinterpret_cast<const char*>(::GetModuleHandleW(nullptr)));
}
char kKernel[] = "KERNEL32.dll";
PorNombre kConocida{0, "GetTickCount"};
PorNombre kAusente{0, "FuncionQueNoExisteZefi"};
IMAGE_THUNK_DATA kNombres[3];
ImgDelayDescr kDescriptor;

TEST(ConsolaWindows, AseguraBuscaCadaFuncionDiferidaDeLaDll) {
  const struct {
    const char* dll;
    std::vector<PorNombre*> funciones;
    int32_t numero;  // 0: loads
    const char* nombra;
  } casos[] = {
      {"KERNEL32.dll", {&kConocida}, 0, ""},
      {"kernel32.DLL", {&kConocida, &kAusente}, errores::kPuntoEntradaDll,
       "No se encuentra el punto de entrada de la DLL: FuncionQueNoExisteZefi en kernel32.DLL"},
      {"no-existe-zefi.dll", {}, errores::kErrorCargaDll, "Error al cargar la DLL: no-existe-zefi.dll"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.dll);
    for (size_t i = 0; i < 3; ++i)
      kNombres[i].u1.AddressOfData = i < c.funciones.size() ? Rva(c.funciones[i]) : 0;
    kDescriptor = ImgDelayDescr{1, Rva(kKernel), 0, 0, Rva(kNombres), 0, 0, 0};
    diferidas::Conoce({&kDescriptor});
    const Estado e = diferidas::Asegura(c.dll);
    EXPECT_EQ(e.ok(), c.numero == 0);
    if (e.ok()) continue;
    EXPECT_EQ(e.fallo().numero, c.numero);
    EXPECT_EQ(e.fallo().descripcion.toStdString(), c.nombra);
    EXPECT_FALSE(e.fallo().causa.isEmpty()) << "the system's text";
  }
  diferidas::Conoce({});
}

TEST(ConsolaWindows, SinEstacionVisibleNoHayPantalla) {
  const struct {
    std::optional<uint32_t> banderas;
    bool visible;
  } casos[] = {
      {WSF_VISIBLE, true},
      {WSF_VISIBLE | 0x100, true},
      {0, false},      // a service's or a task's station in session 0
      {0x100, false},  // other bits, not the visible one
      {std::nullopt, true},  // not known: the window as before
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.banderas ? static_cast<int>(*c.banderas) : -1);
    EXPECT_EQ(EstacionVisible(c.banderas), c.visible);
  }
}

// The real question, asked of a station made without WSF_VISIBLE and then
// of the one the test started in.
TEST(ConsolaWindows, HayPantallaPreguntaALaEstacionDelProceso) {
  const HWINSTA propia = ::GetProcessWindowStation();
  ASSERT_NE(propia, nullptr);
  ASSERT_TRUE(HayPantalla()) << "the test's own station is not visible";
  const HWINSTA oculta = ::CreateWindowStationW(L"zefi-prueba-oculta", 0, WINSTA_ALL_ACCESS, nullptr);
  ASSERT_NE(oculta, nullptr) << ::GetLastError();
  ASSERT_TRUE(::SetProcessWindowStation(oculta));
  const bool hay = HayPantalla();
  const auto banderas = BanderasEstacion();
  ASSERT_TRUE(::SetProcessWindowStation(propia));
  ::CloseWindowStation(oculta);
  ASSERT_TRUE(banderas.has_value());
  EXPECT_FALSE(hay);
  EXPECT_TRUE(HayPantalla());
}

// What reads a redirected file (type, findstr, PowerShell 5.1) reads it in
// the console's page; without a console, in the OEM page, where "ó" is 0xA2
// (437 and 850 alike), not the ANSI page's 0xF3.
TEST(ConsolaWindows, LaSalidaRedirigidaVaEnLaPaginaOemSinConsola) {
  ::FreeConsole();
  ASSERT_EQ(::GetConsoleOutputCP(), 0u) << "still a console";
  const UINT oem = ::GetOEMCP();
  ASSERT_TRUE(oem == 437 || oem == 850) << oem;  // Wine's C and Western European locales
  EXPECT_EQ(PaginaRedirigida(), oem);

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString ruta = dir.filePath(QStringLiteral("salida.txt"));
  std::FILE* f = _wfopen(reinterpret_cast<const wchar_t*>(ruta.utf16()), L"wb");
  ASSERT_NE(f, nullptr);
  Escribe(f, QStringLiteral("la revisi\u00f3n termin\u00f3\r\n"));
  std::fclose(f);
  QFile leido(ruta);
  ASSERT_TRUE(leido.open(QIODevice::ReadOnly));
  EXPECT_EQ(leido.readAll(), QByteArray("la revisi\xa2n termin\xa2\r\n"));
}

// Qt adds the program's folder to its plugin folders when the application
// object is made, and a qt.conf beside the program may add any other: once
// loads are limited, neither is there, nor QT_PLUGIN_PATH's folders.
TEST(ConsolaWindows, QtNoTomaPluginsDeLaCarpetaDelProgramaNiDeOtra) {
  wchar_t modulo[MAX_PATH * 4];
  ASSERT_GT(::GetModuleFileNameW(nullptr, modulo, MAX_PATH * 4), 0u);
  const QString programa = QDir::fromNativeSeparators(QString::fromWCharArray(modulo)).section(u'/', 0, -2);
  QTemporaryDir otra;
  ASSERT_TRUE(otra.isValid());
  ASSERT_TRUE(QDir(otra.path()).mkpath(QStringLiteral("platforms")));
  ASSERT_TRUE(QDir(programa).mkpath(QStringLiteral("platforms")));
  QFile conf(programa + QStringLiteral("/qt.conf"));
  ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
  conf.write("[Paths]\r\nPlugins=" + QFile::encodeName(otra.path()) + "\r\n");
  conf.close();
  qputenv("QT_PLUGIN_PATH", QFile::encodeName(QDir::toNativeSeparators(otra.path())));
  int argc = 1;
  char nombre[] = "consola_windows_prueba";
  char* argv[] = {nombre, nullptr};

  // Without the limit, the program's folder is one of them: the check can tell.
  QStringList sinLimite;
  {
    QCoreApplication aplicacion(argc, argv);
    sinLimite = QCoreApplication::libraryPaths();
  }
  LimitaCargas();
  QStringList conLimite;
  QString plugins;
  {
    QCoreApplication aplicacion(argc, argv);
    conLimite = QCoreApplication::libraryPaths();
    plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath);
  }
  EXPECT_EQ(qgetenv("QT_PLUGIN_PATH"), QFile::encodeName(QDir::toNativeSeparators(otra.path())))
      << "the variable is given back as it was";
  qunsetenv("QT_PLUGIN_PATH");
  conf.remove();
  QDir(programa).rmdir(QStringLiteral("platforms"));

  EXPECT_TRUE(sinLimite.contains(programa, Qt::CaseInsensitive)) << sinLimite.join(u';').toStdString();
  EXPECT_TRUE(conLimite.isEmpty()) << conLimite.join(u';').toStdString();
  // Qt's own folders are inside the program, from its built-in qt.conf.
  EXPECT_TRUE(plugins.startsWith(QStringLiteral(":/"))) << plugins.toStdString();
}

}  // namespace
}  // namespace zefi::consola
