// Whether a window could open, asked before Qt is: a display that the
// environment names but that no server answers is no display.
#include "console/consola.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "fakes/variable_temporal.h"

namespace zefi {
namespace {

using pruebas::VariableTemporal;

// A display number that no X server here holds.
QByteArray PantallaMuerta() {
  // Counts up from 4917 and takes the first number without a socket file, so with X4917 present
  // and X4918 absent the result is ":4918". Nothing reserves the number; it is free at the moment
  // of the look.
  for (int n = 4917;; ++n)
    if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) return ":" + QByteArray::number(n);
}

TEST(HayPantalla, UnaPantallaQueNoAbreNoEsPantalla) {
  const QByteArray muerta = PantallaMuerta();
  // Both Wayland variables are blank for the whole test, so a row's answer does not depend on the
  // desktop session that runs it.
  const VariableTemporal wayland("WAYLAND_DISPLAY", "");
  const VariableTemporal sesion("XDG_SESSION_TYPE", "");
  // `porque` is compared just where `hay` is false, which is why the rows with a display leave it
  // empty.
  struct {
    QByteArray plataforma, display;
    bool hay;
    QString porque;
  } casos[] = {
      {"", "", false, QStringLiteral("DISPLAY y WAYLAND_DISPLAY est\u00e1n vac\u00edas")},
      {"", muerta, false, QStringLiteral("no se pudo abrir la pantalla DISPLAY=\"") + muerta + u'"'},
      {"xcb", muerta, false, QStringLiteral("no se pudo abrir la pantalla DISPLAY=\"") + muerta + u'"'},
      {"", muerta + "\n\x1b", false,
       QStringLiteral("no se pudo abrir la pantalla DISPLAY=\"") + muerta + QStringLiteral("\\n\\x1b\"")},
      {"offscreen", "", true, {}},
      {"minimal", muerta, true, {}},
      {"xcb;offscreen", muerta, true, {}},
      {"xcb:nograb", "", false, QStringLiteral("DISPLAY est\u00e1 vac\u00eda")},
      // Platforms that Qt would abort on here: no display.
      {"eglfs", "", false, QStringLiteral("Qt no abrir\u00eda aqu\u00ed QT_QPA_PLATFORM=\"eglfs\"")},
      {"ofscreen", "", false, QStringLiteral("Qt no abrir\u00eda aqu\u00ed QT_QPA_PLATFORM=\"ofscreen\"")},
      {"linuxfb:fb=/dev/no-hay-fb", "", false,
       QStringLiteral("no se pudo abrir /dev/no-hay-fb para QT_QPA_PLATFORM=\"linuxfb\"")},
      {"eglfs;offscreen", "", true, {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.plataforma.toStdString() + " " + c.display.toStdString());
    // Declared inside the loop, so each row has its own pair, still in force when SinPantalla is
    // asked for the reason.
    const VariableTemporal plataforma("QT_QPA_PLATFORM", c.plataforma);
    const VariableTemporal display("DISPLAY", c.display);
    EXPECT_EQ(consola::HayPantalla(), c.hay);
    if (!c.hay) {
      EXPECT_EQ(consola::SinPantalla(), c.porque);
    }
  }
}

// A compositor's socket that answers is a display only with Qt's Wayland
// plugin installed.
TEST(HayPantalla, WaylandEsSuSocketYElModuloDeQt) {
  // The socket name is looked up under XDG_RUNTIME_DIR, so a fresh folder keeps a real compositor
  // from answering.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const VariableTemporal runtime("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
  const VariableTemporal plataforma("QT_QPA_PLATFORM", "");
  const VariableTemporal display("DISPLAY", "");
  const VariableTemporal wayland("WAYLAND_DISPLAY", "wayland-zefi");
  // No socket exists in the folder yet, so the reason is the failed opening and not the Qt module.
  EXPECT_FALSE(consola::HayPantalla());
  EXPECT_EQ(consola::SinPantalla(), QStringLiteral("no se pudo abrir WAYLAND_DISPLAY=\"wayland-zefi\""));

  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  // Zeroed because the copy below takes the path's bytes without their terminator.
  sockaddr_un direccion{};
  direccion.sun_family = AF_UNIX;
  const QByteArray ruta = QFile::encodeName(dir.path()) + "/wayland-zefi";
  std::memcpy(direccion.sun_path, ruta.constData(), static_cast<size_t>(ruta.size()));
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&direccion), sizeof direccion), 0);
  // Listening is enough: the kernel completes a connection from the backlog, so the test needs no
  // accept and no second thread.
  ASSERT_EQ(::listen(fd, 4), 0);
  // The expected answer comes from the Qt installation in use, so the test holds with or without
  // the Wayland plugin.
  const bool modulo = !QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"))
                           .entryList({QStringLiteral("libqwayland*")}, QDir::Files)
                           .isEmpty();
  EXPECT_EQ(consola::HayPantalla(), modulo);
  if (!modulo) {
    EXPECT_EQ(consola::SinPantalla(),
              QStringLiteral(
                  "Qt no tiene aqu\u00ed su m\u00f3dulo para Wayland (WAYLAND_DISPLAY=\"wayland-zefi\")"));
  }
  ::close(fd);
}

}  // namespace
}  // namespace zefi
