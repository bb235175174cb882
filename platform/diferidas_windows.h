// The DLLs that the program delay-loads (console/CMakeLists.txt lists them):
// each comes from the system folder only, and one that is missing, or
// lacks a function that the program takes from it, is the program's own
// failure, never an unhandled exception. Everything else the process loads
// (the installed system's in-process servers and what they load) is found
// by the standard search, as the installed system finds it. Windows only.
#pragma once

#include <windows.h>

#include <delayimp.h>

#include <functional>
#include <initializer_list>

#include "platform/fallo.h"

namespace zefi::diferidas {

// The status with which the program ends when a call finds its DLL or
// function missing and nothing checked it first (EX_UNAVAILABLE).
inline constexpr int kSalidaFalta = 69;

// The program's delay-load descriptors, as its build lists them (GNU ld
// leaves the image's delay-import directory empty, so the image does not
// tell them); a table generated into the program calls it before main.
// Programs without that table (the tests) know none. Returns true.
bool Conoce(std::initializer_list<const ImgDelayDescr*> descriptores);

// Loads `dll` ("ODBC32.dll") from the system folder and finds every function
// that the program takes from it, so that no later call into it can fail;
// the DLL stays loaded. The failure names the DLL, or the first function
// that it lacks. A DLL whose descriptor is not known is only loaded.
Estado Asegura(const char* dll);

// What ends the program when a call that nothing ensured finds its DLL or
// function missing: `final` writes the program's line for the failure and
// returns the status, with which the process then ends at once (the call
// cannot go on, and what it was doing cannot be undone). Without it, or
// when `final` itself meets a missing DLL, the status is kSalidaFalta and
// nothing is written.
void AlFaltar(std::function<int(const Fallo&)> final);

}  // namespace zefi::diferidas
