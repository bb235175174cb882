// What the program's command line and its text output need from the host:
// the arguments, whether a window can open, the console. One file per host
// implements it (consola_posix.cpp, consola_windows.cpp).
#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>

#include "platform/fallo.h"

namespace zefi::consola {

// The first thing the program does, before any Qt object exists. On
// Windows: each DLL that the program delay-loads (every one that Windows
// does not pin to the system folder, so none is loaded before this) comes
// from the system folder only, and the current folder is out of the search
// for anything else; the installed system's in-process servers, and what
// they load, are found as the installed system finds them. Qt takes no
// plugin from any folder, the program's included (its own are linked in),
// nor reads a qt.conf beside it. An elevated program whose folder others
// can write to would otherwise run their code. `alFaltar` ends the program
// when a call finds one of those DLLs, or a function of one, missing and
// nothing checked it first: it writes the program's line for the failure
// and returns the status (platform/diferidas_windows.h). Elsewhere,
// nothing.
void LimitaCargas(std::function<int(const Fallo&)> alFaltar = {});

// Before anything is written, for the starts that write to the console
// (the options; not the window). On Windows, a window program started from
// a console attaches to that console, whatever its standard handles are, so
// that what it writes reaches it and the console's events reach the
// program; output that was redirected stays where it was sent. The window does not
// attach, so that no console event (a Ctrl+C typed for another command, the
// console closed) reaches it. Elsewhere, nothing.
void Prepara();

// The arguments as the program was given them, its own name first. On
// Windows "/?" is taken as "--help".
QStringList Argumentos(int argc, char** argv);

// Whether a window could be shown, asked before any Qt GUI object exists,
// so that Qt never aborts for want of a display. On POSIX: a Qt platform
// that needs no display server and whose plugin is installed (QT_QPA_PLATFORM
// offscreen, minimal, vnc, and linuxfb when its framebuffer device opens),
// or a display that Qt would try and that opens now: the X server of
// DISPLAY (connected to and closed again), the Wayland compositor of
// WAYLAND_DISPLAY (its socket, and Qt's plugin for it). A name that no
// server answers, and any other platform (eglfs, a misspelt name), is no
// display.
bool HayPantalla();
// Why the last HayPantalla() said no, in a few words for the line that
// refuses the window (a name it echoes is kept on one line).
QString SinPantalla();

// Whether `flujo` is a terminal (a console window on Windows).
bool EsTerminal(std::FILE* flujo);

// Writes `texto` as it is (add the line end yourself) and flushes: in the
// console's own encoding when `flujo` is a terminal, otherwise in the
// host's 8-bit text encoding.
void Escribe(std::FILE* flujo, const QString& texto);

// The help text's part about the settings of this host.
QString AyudaAjustes();

}  // namespace zefi::consola
