#include <unistd.h>

#include "console/consola.h"

namespace zefi::consola {

void Prepara() {}

QStringList Argumentos(int argc, char** argv) {
  QStringList argumentos;
  for (int i = 0; i < argc; ++i) argumentos << QString::fromLocal8Bit(argv[i]);
  return argumentos;
}

bool HayPantalla() {
  // A platform that Qt draws without a display server (offscreen, vnc...).
  const QString plataforma = qEnvironmentVariable("QT_QPA_PLATFORM");
  if (!plataforma.isEmpty() && !plataforma.startsWith(QLatin1String("xcb")) &&
      !plataforma.startsWith(QLatin1String("wayland")))
    return true;
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

QString SinPantalla() { return QStringLiteral("DISPLAY y WAYLAND_DISPLAY est\u00e1n vac\u00edas"); }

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
      "  ZEFI_TIEMPO_LOGIN   segundos de espera del login (30)\n"
      "  ZEFI_INTERPRETE     el int\u00e9rprete que corre RegDLL.bat (wine cmd /c)\n"
      "  ZEFI_CODIGO_PAGINA  el c\u00f3digo de p\u00e1gina de logs y scripts sin marca (windows-1252)\n");
}

}  // namespace zefi::consola
