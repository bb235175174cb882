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

struct Opciones {
  Modo modo = Modo::Ventana;
  QString error;  // for Modo::Error: one line, without the program's name
};

// Reads `argumentos` (the program's name first) with QCommandLineParser.
// Help wins over everything else that is valid, then the version.
Opciones LeeOpciones(const QStringList& argumentos);

// The usage text for --help, and the text for --version; each ends in a line end.
QString TextoAyuda();
QString TextoVersion();

}  // namespace zefi
