/*
 * Turns the argument list into an Opciones value and builds the fixed texts printed for --help and
 * --version. LeeOpciones works in stages, and the first fault found ends it: unknown names, other
 * parser failures, stray arguments, the mode, and last the format, which depends on the mode
 * already chosen. Nothing here prints or exits; a fault comes back as Modo::Error with its text in
 * Spanish. No state is kept between calls.
 */
#include "console/opciones.h"

#include <QCommandLineParser>
#include <QSysInfo>

#include "console/consola.h"

namespace zefi {

namespace {

// The parser reports unknown names without dashes, so they are put back by length: "x" becomes
// "-x", "foo" becomes "--foo". A single-dash "-foo" is read as the short options f, o, o and is
// therefore reported as "-f".
QString ComoOpcion(const QString& nombre) {
  return (nombre.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + nombre;
}

}  // namespace

Opciones LeeOpciones(const QStringList& argumentos) {
  // Only parse() is called on it, not process(), which would print its own message and end the
  // program.
  QCommandLineParser analizador;
  analizador.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
  const QCommandLineOption ayuda(QStringList{QStringLiteral("h"), QStringLiteral("help")});
  const QCommandLineOption version(QStringLiteral("version"));
  const QCommandLineOption revisar(QStringLiteral("revisar"));
  const QCommandLineOption desatendido(QStringLiteral("desatendido"));
  // The value name in the third argument is what makes this option take a value; the others are
  // plain switches.
  const QCommandLineOption formato(QStringLiteral("formato"), QString(), QStringLiteral("formato"));
  analizador.addOptions({ayuda, version, revisar, desatendido, formato});

  Opciones o;
  // Returns a copy of o, so callers can return its result directly. It overwrites a mode already
  // chosen; the format is still Texto on every path that gets here.
  auto error = [&o](const QString& texto) {
    o.modo = Modo::Error;
    o.error = texto;
    return o;
  };
  // The parser's own messages are in English and not used.
  const bool leidas = analizador.parse(argumentos);
  // Must come before the test of leidas: parse() also returns false for an unknown name, which
  // would then get one of the less exact messages below.
  if (const QStringList desconocidas = analizador.unknownOptionNames(); !desconocidas.isEmpty())
    return error(QStringLiteral("opci\u00f3n desconocida: ") + ComoOpcion(desconocidas.first()));
  if (!leidas) {
    // Only --formato takes a value: another one given a value is the fault,
    // or --formato given none.
    for (const QString& a : argumentos.mid(1))
      if (a == QLatin1String("--")) break;
      else if (a.startsWith(u'-') && a.contains(u'=') && !a.startsWith(QLatin1String("--formato=")))
        return error(QStringLiteral("la opci\u00f3n no lleva valor: ") + a);
    // The value can be missing only when --formato is the last argument, because the parser
    // otherwise takes whatever follows it as the value, even another option.
    if (argumentos.endsWith(QStringLiteral("--formato")))
      return error(QStringLiteral("a --formato le falta su valor: --formato=texto o --formato=json"));
    return error(QStringLiteral("opciones que no se entienden"));
  }
  // The program accepts no positional arguments, so the first is reported. Anything after a bare
  // "--" counts as one, even if it starts with a dash.
  if (const QStringList sueltos = analizador.positionalArguments(); !sueltos.isEmpty())
    return error(QStringLiteral("argumento de m\u00e1s: ") + sueltos.first());
  // The order of these branches is the precedence. "--help --revisar --desatendido" shows the
  // help, since the conflict is tested only further down. With no switch set, o.modo keeps its
  // default, Ventana.
  if (analizador.isSet(ayuda)) {
    o.modo = Modo::Ayuda;
  } else if (analizador.isSet(version)) {
    o.modo = Modo::Version;
  } else if (analizador.isSet(revisar) && analizador.isSet(desatendido)) {
    // Tested before either switch alone; otherwise --revisar would win and --desatendido would be
    // dropped silently.
    return error(QStringLiteral("--revisar y --desatendido no van juntas"));
  } else if (analizador.isSet(revisar)) {
    o.modo = Modo::Revisar;
  } else if (analizador.isSet(desatendido)) {
    o.modo = Modo::Desatendido;
  }
  // With help or version neither branch applies, so "--help --formato=xml" still shows the help
  // and the value is not examined.
  if (analizador.isSet(formato) && (o.modo == Modo::Revisar || o.modo == Modo::Desatendido)) {
    // The last occurrence wins and earlier ones are not checked: "--formato=xml --formato=json"
    // gives Json. isSet guarantees the list is not empty, as constLast requires. The comparison is
    // case-sensitive, so "JSON" is refused.
    const QString valor = analizador.values(formato).constLast();
    if (valor == QLatin1String("json"))
      o.formato = Formato::Json;
    else if (valor != QLatin1String("texto"))
      return error(QStringLiteral("--formato no admite ") + valor +
                   QStringLiteral(": --formato=texto o --formato=json"));
  } else if (analizador.isSet(formato) && o.modo == Modo::Ventana) {
    return error(QStringLiteral("--formato va con --revisar o --desatendido"));
  }
  return o;
}

// The settings section comes from consola::AyudaAjustes(), between two literals. The second
// literal opens with a line end, which gives a blank line only if that section ends its own last
// line. The exit statuses are written by hand: 64 must match kSalidaUso, and 0, 1, 2, 4 and 75
// must match what console/revision.cpp returns.
QString TextoAyuda() {
  return QStringLiteral(
             "Uso: ActualizaZEFI2_9_6_1 [--revisar | --desatendido | --help | --version]\n"
             "                           [--formato=texto|json]\n"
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
             "                 nada y no env\u00eda ning\u00fan script. Una l\u00ednea por revisi\u00f3n en "
             "la\n"
             "                 salida est\u00e1ndar. No necesita pantalla.\n"
             "  --desatendido  arranca y actualiza sin esperar un clic, como si se pulsara\n"
             "                 \"Iniciar\" en cuanto la ventana queda lista; lo que dir\u00edan los\n"
             "                 mensajes va a la l\u00ednea final. Sin pantalla no abre ventana.\n"
             "  --formato=json con --revisar o --desatendido: un objeto JSON por l\u00ednea en la\n"
             "                 salida est\u00e1ndar (cada revisi\u00f3n o paso con \"tipo\", \"nombre\",\n"
             "                 \"resultado\" y \"texto\"; al final \"tipo\":\"fin\" con \"salida\",\n"
             "                 \"logs\" y \"texto\"). --formato=texto, lo de siempre.\n"
             "  -h, --help     muestra esta ayuda.\n"
             "  --version      muestra el nombre, la versi\u00f3n y con qu\u00e9 se construy\u00f3.\n"
             "\n") +
         consola::AyudaAjustes() +
         QStringLiteral(
             "\n"
             "Salida:\n"
             "  0   la actualizaci\u00f3n termin\u00f3 y no se registr\u00f3 ning\u00fan error (--revisar: "
             "as\u00ed\n"
             "      terminar\u00eda)\n"
             "  1   la actualizaci\u00f3n termin\u00f3, pero se registr\u00f3 un error, suyo o del arranque\n"
             "      (--revisar: empezar\u00eda, pero registrar\u00eda un error)\n"
             "  2   no qued\u00f3 lista: fall\u00f3 una comprobaci\u00f3n del arranque (o no hay pantalla y "
             "no\n"
             "      se dio ninguna opci\u00f3n)\n"
             "  3   se sali\u00f3 de la ventana sin iniciar\n"
             "  4   un ajuste no es v\u00e1lido o el bloqueo de la instalaci\u00f3n no se puede tomar: no\n"
             "      se hizo nada, y la salida de errores lo nombra\n"
             "  64  una opci\u00f3n desconocida o un argumento de m\u00e1s\n"
             "  69  (Windows) falt\u00f3 una DLL del sistema, o una de sus funciones, donde el programa\n"
             "      la necesit\u00f3 sin haberla comprobado antes: se detuvo ah\u00ed, y la salida de\n"
             "      errores la nombra (si falta ODBC32.dll, falla el login: salida 2)\n"
             "  75  otra corrida de la actualizaci\u00f3n est\u00e1 en curso en esta instalaci\u00f3n: no "
             "se\n"
             "      hizo nada (--revisar lo predice igual)\n"
             "  77  (Windows) el nombre del bloqueo lo tiene otro usuario, que no es administrador:\n"
             "      no se hizo nada, y la salida de errores dice qui\u00e9n (--revisar lo predice)\n"
             "  128 m\u00e1s el n\u00famero de la se\u00f1al (129 SIGHUP, 130 SIGINT, 143 SIGTERM; 130 en "
             "Windows\n"
             "      por Ctrl+C o al cerrarse la consola): se interrumpi\u00f3. Durante la "
             "actualizaci\u00f3n,\n"
             "      la primera deja terminar el lote en curso y no env\u00eda ninguno m\u00e1s ni guarda la\n"
             "      fecha encriptada; una segunda, llegada m\u00e1s de un segundo despu\u00e9s, cancela el\n"
             "      lote en curso (las copias de una misma parada son esa parada). Si llega con\n"
             "      el \u00faltimo lote ya respondido, no deshace nada: se guarda la fecha, se\n"
             "      escribe el log y la salida es 0 o 1\n"
             "\n"
             "Logs: LogFileBDAct2_9_6_1-AAAAMMDD.txt y errLogFileBDAct2_9_6_1-AAAAMMDD.txt en la\n"
             "carpeta \"Actualizacion ZEFI 2.9.6.1\" junto a PathEjecutables (los errores del\n"
             "arranque, en la carpeta actual). Al terminar, una l\u00ednea en la salida de errores\n"
             "dice c\u00f3mo termin\u00f3 y qu\u00e9 logs escribi\u00f3.\n");
}

QString TextoVersion() {
  // The arg call binds to the second literal only, and fills all five places in one pass, so a
  // percent sign in a value is not expanded again. QT_VERSION_STR is the Qt compiled against and
  // qVersion() the one loaded, which can differ. Both ZEFI_ macros must expand to string literals
  // for QStringLiteral to accept them.
  return QStringLiteral("ActualizaZEFI2_9_6_1 2.9.6.1\n") +
         QStringLiteral("Construido con Qt %1 (en uso %2), %3, para %4 %5.\n")
             .arg(QStringLiteral(QT_VERSION_STR), QString::fromLatin1(qVersion()),
                  QStringLiteral(ZEFI_COMPILADOR), QStringLiteral(ZEFI_SISTEMA),
                  QSysInfo::buildCpuArchitecture());
}

}  // namespace zefi
