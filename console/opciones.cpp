#include "console/opciones.h"

#include <QCommandLineParser>
#include <QSysInfo>

#include "console/consola.h"

namespace zefi {

namespace {

QString ComoOpcion(const QString& nombre) {
  return (nombre.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + nombre;
}

}  // namespace

Opciones LeeOpciones(const QStringList& argumentos) {
  QCommandLineParser analizador;
  analizador.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
  const QCommandLineOption ayuda(QStringList{QStringLiteral("h"), QStringLiteral("help")});
  const QCommandLineOption version(QStringLiteral("version"));
  const QCommandLineOption revisar(QStringLiteral("revisar"));
  const QCommandLineOption desatendido(QStringLiteral("desatendido"));
  analizador.addOptions({ayuda, version, revisar, desatendido});

  Opciones o;
  auto error = [&o](const QString& texto) {
    o.modo = Modo::Error;
    o.error = texto;
    return o;
  };
  // The parser's own messages are in English and not used.
  const bool leidas = analizador.parse(argumentos);
  if (const QStringList desconocidas = analizador.unknownOptionNames(); !desconocidas.isEmpty())
    return error(QStringLiteral("opci\u00f3n desconocida: ") + ComoOpcion(desconocidas.first()));
  if (!leidas) {
    // None of the options takes a value: the one given a value is the fault.
    for (const QString& a : argumentos.mid(1))
      if (a == QLatin1String("--")) break;
      else if (a.startsWith(u'-') && a.contains(u'='))
        return error(QStringLiteral("la opci\u00f3n no lleva valor: ") + a);
    return error(QStringLiteral("opciones que no se entienden"));
  }
  if (const QStringList sueltos = analizador.positionalArguments(); !sueltos.isEmpty())
    return error(QStringLiteral("argumento de m\u00e1s: ") + sueltos.first());
  if (analizador.isSet(ayuda)) {
    o.modo = Modo::Ayuda;
  } else if (analizador.isSet(version)) {
    o.modo = Modo::Version;
  } else if (analizador.isSet(revisar) && analizador.isSet(desatendido)) {
    return error(QStringLiteral("--revisar y --desatendido no van juntas"));
  } else if (analizador.isSet(revisar)) {
    o.modo = Modo::Revisar;
  } else if (analizador.isSet(desatendido)) {
    o.modo = Modo::Desatendido;
  }
  return o;
}

QString TextoAyuda() {
  return QStringLiteral(
             "Uso: ActualizaZEFI2_9_6_1 [--revisar | --desatendido | --help | --version]\n"
             "\n"
             "Aplica la actualizaci\u00f3n 2.9.6.1 (\"Correciones a Programas Preaprobados\") a las dos\n"
             "bases de datos de ZEFI. Se corre en la m\u00e1quina del SQL Server de la base de datos\n"
             "dos. Sin opciones abre la ventana, que espera un clic en \"Iniciar\".\n"
             "\n"
             "Opciones:\n"
             "  --revisar      revisa la instalaci\u00f3n sin cambiar nada: las comprobaciones del\n"
             "                 arranque (equipo, login, las dos bases de datos), los dos scripts\n"
             "                 como los leer\u00eda la actualizaci\u00f3n, la fecha encriptada, la carpeta\n"
             "                 de logs, el int\u00e9rprete de RegDLL.bat y las seis DLL. No escribe\n"
             "                 nada y no env\u00eda ning\u00fan script. Una l\u00ednea por revisi\u00f3n en la\n"
             "                 salida est\u00e1ndar. No necesita pantalla.\n"
             "  --desatendido  arranca y actualiza sin esperar un clic, como si se pulsara\n"
             "                 \"Iniciar\" en cuanto la ventana queda lista; lo que dir\u00edan los\n"
             "                 mensajes va a la l\u00ednea final. Sin pantalla no abre ventana.\n"
             "  -h, --help     muestra esta ayuda.\n"
             "  --version      muestra el nombre, la versi\u00f3n y con qu\u00e9 se construy\u00f3.\n"
             "\n") +
         consola::AyudaAjustes() +
         QStringLiteral(
             "\n"
             "Salida:\n"
             "  0   la actualizaci\u00f3n termin\u00f3 sin errores (--revisar: as\u00ed terminar\u00eda)\n"
             "  1   termin\u00f3 con errores (--revisar: empezar\u00eda, pero registrar\u00eda un error)\n"
             "  2   no qued\u00f3 lista: fall\u00f3 una comprobaci\u00f3n del arranque (o no hay pantalla y no\n"
             "      se dio ninguna opci\u00f3n)\n"
             "  3   se sali\u00f3 de la ventana sin iniciar\n"
             "  4   un ajuste no es v\u00e1lido: no se hizo nada, y la salida de errores lo nombra\n"
             "  64  una opci\u00f3n desconocida o un argumento de m\u00e1s\n"
             "  75  otra corrida de la actualizaci\u00f3n est\u00e1 en curso en esta instalaci\u00f3n: no se\n"
             "      hizo nada (--revisar lo cuenta como una comprobaci\u00f3n fallida, 2)\n"
             "  128 m\u00e1s el n\u00famero de la se\u00f1al (129 SIGHUP, 130 SIGINT, 143 SIGTERM; 130 en Windows\n"
             "      por Ctrl+C o al cerrarse la consola): se interrumpi\u00f3. Durante la actualizaci\u00f3n,\n"
             "      la primera deja terminar el lote en curso y no env\u00eda ninguno m\u00e1s ni guarda la\n"
             "      fecha encriptada; una segunda cancela el lote en curso\n"
             "\n"
             "Logs: LogFileBDAct2_9_6_1-AAAAMMDD.txt y errLogFileBDAct2_9_6_1-AAAAMMDD.txt en la\n"
             "carpeta \"Actualizacion ZEFI 2.9.6.1\" junto a PathEjecutables (los errores del\n"
             "arranque, en la carpeta actual). Al terminar, una l\u00ednea en la salida de errores\n"
             "dice c\u00f3mo termin\u00f3 y qu\u00e9 logs escribi\u00f3.\n");
}

QString TextoVersion() {
  return QStringLiteral("ActualizaZEFI2_9_6_1 2.9.6.1\n") +
         QStringLiteral("Construido con Qt %1 (en uso %2), %3, para %4 %5.\n")
             .arg(QStringLiteral(QT_VERSION_STR), QString::fromLatin1(qVersion()),
                  QStringLiteral(ZEFI_COMPILADOR), QStringLiteral(ZEFI_SISTEMA),
                  QSysInfo::buildCpuArchitecture());
}

}  // namespace zefi
