// The administrator's command line: which way the program starts.
#pragma once

#include <QString>
#include <QStringList>

namespace zefi {

// The exit status of a command line that cannot be used (as sysexits'
// EX_USAGE); nothing else is done.
inline constexpr int kSalidaUso = 64;

enum class Modo {
  Ventana,      // no option: the window, as always
  Ayuda,        // --help, -h (and /? on Windows)
  Version,      // --version
  Revisar,      // --revisar: the check-only start
  Desatendido,  // --desatendido: the start-up and the run without a click
  Error,        // an unknown option, a stray argument, or options that exclude each other
};

// How --revisar and --desatendido write what they found (--formato).
enum class Formato {
  Texto,  // lines for a person
  Json,   // one JSON object per line on standard output (console/formato_json.h)
};

struct Opciones {
  Modo modo = Modo::Ventana;
  Formato formato = Formato::Texto;
  QString error;  // for Modo::Error: one line, without the program's name
};

// Reads `argumentos` (the program's name first) with QCommandLineParser.
// Help wins over everything else that is valid, then the version.
Opciones LeeOpciones(const QStringList& argumentos);

// The usage text for --help, and the text for --version; each ends in a line end.
QString TextoAyuda();
QString TextoVersion();

}  // namespace zefi
