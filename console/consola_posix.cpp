#include <QDir>
#include <QLibraryInfo>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstring>
#include <optional>

#include "console/consola.h"
#include "platform/una_linea.h"

namespace zefi::consola {

void LimitaCargas(std::function<int(const Fallo&)>) {}

void Prepara() {}

QStringList Argumentos(int argc, char** argv) {
  QStringList argumentos;
  for (int i = 0; i < argc; ++i) argumentos << QString::fromLocal8Bit(argv[i]);
  return argumentos;
}

namespace {

// Why the last HayPantalla() said no.
QString sinPantalla;

// A platform plugin of this Qt, looked for where Qt looks for it.
bool HayPlugin(const QString& prefijo) {
  QStringList carpetas;
  for (const QString& c : qEnvironmentVariable("QT_PLUGIN_PATH").split(u':', Qt::SkipEmptyParts))
    carpetas << c + QStringLiteral("/platforms");
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM_PLUGIN_PATH"))
    carpetas << qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
  carpetas << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
  for (const QString& c : carpetas)
    if (!QDir(c).entryList({prefijo + u'*'}, QDir::Files).isEmpty()) return true;
  return false;
}

// The X server that DISPLAY names, opened and closed again, as Qt's xcb
// plugin opens it (xcb_connect, with the authority of XAUTHORITY).
std::optional<QString> AbreX11() {
  const QByteArray nombre = qgetenv("DISPLAY");
  if (nombre.isEmpty()) return QStringLiteral("DISPLAY est\u00e1 vac\u00eda");
  xcb_connection_t* conexion = ::xcb_connect(nombre.constData(), nullptr);
  const int error = ::xcb_connection_has_error(conexion);
  ::xcb_disconnect(conexion);
  if (error == 0) return std::nullopt;
  return QStringLiteral("no se pudo abrir la pantalla DISPLAY=\"") + EnUnaLinea(nombre) + u'"';
}

// The Wayland compositor's socket, connected to and closed again: the
// WAYLAND_DISPLAY name (wayland-0 when empty) in XDG_RUNTIME_DIR, or an
// absolute path. Qt's plugin for it must be installed as well.
std::optional<QString> AbreWayland() {
  QByteArray nombre = qgetenv("WAYLAND_DISPLAY");
  const QByteArray dicho = nombre.isEmpty() ? QByteArrayLiteral("wayland-0") : nombre;
  const QString como = QStringLiteral("WAYLAND_DISPLAY=\"") + EnUnaLinea(dicho) + u'"';
  if (!nombre.startsWith('/')) {
    const QByteArray carpeta = qgetenv("XDG_RUNTIME_DIR");
    if (carpeta.isEmpty())
      return QStringLiteral("no se pudo abrir ") + como +
             QStringLiteral(" (XDG_RUNTIME_DIR est\u00e1 vac\u00eda)");
    nombre = carpeta + '/' + dicho;
  }
  sockaddr_un direccion{};
  direccion.sun_family = AF_UNIX;
  bool abierta = false;
  if (static_cast<size_t>(nombre.size()) < sizeof direccion.sun_path) {
    std::memcpy(direccion.sun_path, nombre.constData(), static_cast<size_t>(nombre.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
      abierta = ::connect(fd, reinterpret_cast<const sockaddr*>(&direccion), sizeof direccion) == 0;
      ::close(fd);
    }
  }
  if (!abierta) return QStringLiteral("no se pudo abrir ") + como;
  if (!HayPlugin(QStringLiteral("libqwayland")))
    return QStringLiteral("Qt no tiene aqu\u00ed su m\u00f3dulo para Wayland (") + como + u')';
  return std::nullopt;
}

// A platform that Qt draws without a display server, when Qt would start
// it here; others (eglfs, a misspelt name...) would make Qt abort, so they
// are no display. `opciones`: what followed the name (":fb=/dev/fb1").
std::optional<QString> AbreSinServidor(const QByteArray& nombre, const QByteArray& opciones) {
  const QString como = QStringLiteral("QT_QPA_PLATFORM=\"") + EnUnaLinea(nombre) + u'"';
  if (nombre != "offscreen" && nombre != "minimal" && nombre != "vnc" && nombre != "linuxfb")
    return QStringLiteral("Qt no abrir\u00eda aqu\u00ed ") + como;
  if (!HayPlugin(QStringLiteral("libq") + QString::fromLatin1(nombre)))
    return QStringLiteral("Qt no tiene aqu\u00ed su m\u00f3dulo para ") + como;
  if (nombre != "linuxfb") return std::nullopt;
  // The framebuffer device, as the plugin opens it.
  QByteArray dispositivo = QByteArrayLiteral("/dev/fb0");
  for (const QByteArray& opcion : opciones.split(':'))
    if (opcion.startsWith("fb=")) dispositivo = opcion.mid(3);
  const int fd = ::open(dispositivo.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0)
    return QStringLiteral("no se pudo abrir ") + EnUnaLinea(dispositivo) + QStringLiteral(" para ") + como;
  ::close(fd);
  return std::nullopt;
}

}  // namespace

bool HayPantalla() {
  // The platforms that Qt would try, in turn, as Qt 6 chooses them: those of
  // QT_QPA_PLATFORM ("a;b", each maybe with ":options"), else xcb for DISPLAY
  // and wayland for WAYLAND_DISPLAY or a Wayland session (an empty name
  // opens nothing, so it is left out). Qt aborts when none of them opens,
  // so each is tried here first.
  QList<QByteArray> plataformas;
  QList<QByteArray> opciones;
  if (const QByteArray dada = qgetenv("QT_QPA_PLATFORM"); !dada.isEmpty()) {
    for (const QByteArray& p : dada.split(';')) {
      if (p.isEmpty()) continue;
      const qsizetype dos = p.indexOf(':');
      plataformas << (dos < 0 ? p : p.left(dos)).toLower();
      opciones << (dos < 0 ? QByteArray() : p.mid(dos + 1));
    }
  } else {
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) plataformas << "xcb";
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) plataformas << "wayland";
  }
  if (plataformas.isEmpty()) {
    sinPantalla = QStringLiteral("DISPLAY y WAYLAND_DISPLAY est\u00e1n vac\u00edas");
    return false;
  }
  QStringList motivos;
  for (qsizetype i = 0; i < plataformas.size(); ++i) {
    const QByteArray& p = plataformas[i];
    std::optional<QString> motivo;
    if (p == "xcb")
      motivo = AbreX11();
    else if (p.startsWith("wayland"))
      motivo = AbreWayland();
    else
      motivo = AbreSinServidor(p, opciones.value(i));
    if (!motivo) return true;
    if (!motivos.contains(*motivo)) motivos << *motivo;
  }
  sinPantalla = motivos.join(QStringLiteral("; "));
  return false;
}

QString SinPantalla() { return sinPantalla; }

bool EsTerminal(std::FILE* flujo) { return ::isatty(::fileno(flujo)) == 1; }

void Escribe(std::FILE* flujo, const QString& texto) {
  const QByteArray bytes = texto.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), flujo);
  std::fflush(flujo);
}

QString AyudaAjustes() {
  return QStringLiteral(
      "Ajustes (variables de entorno; una variable vac\u00eda cuenta como no dada):\n"
      "  ZEFI_REGISTRO       el archivo .reg que hace de registro de la m\u00e1quina\n"
      "                      (/etc/zefi/zefi.reg)\n"
      "  ZEFI_DOSDEVICES     la carpeta de unidades: c:, d:... son las carpetas de esas\n"
      "                      unidades (/etc/zefi/dosdevices)\n"
      "  ZEFI_ODBC           la plantilla de la cadena de conexi\u00f3n\n"
      "                      (DRIVER={FreeTDS};SERVER={servidor};UID={usuario};PWD={clave})\n"
      "  ZEFI_TIEMPO_LOGIN   segundos de espera del login, de 1 a 3600 (30)\n"
      "  ZEFI_PLAZO_PARADA   segundos que se le dan al lote en curso tras una parada, de\n"
      "                      1 a 3600 (30)\n"
      "  ZEFI_INTERPRETE     el int\u00e9rprete que corre RegDLL.bat (wine cmd /c)\n"
      "  ZEFI_CODIGO_PAGINA  el c\u00f3digo de p\u00e1gina de logs y scripts sin marca (windows-1252)\n"
      "  ZEFI_CODIGO_PAGINA_CMD\n"
      "                      el c\u00f3digo de p\u00e1gina en que el cmd de Wine lee RegDLL.bat (el OEM\n"
      "                      que Wine toma del locale: IBM437 en C y en_US, IBM850 en es_ES)\n");
}

}  // namespace zefi::consola
