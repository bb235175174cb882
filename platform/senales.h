// The stops that reach the program from outside, told on a thread of their
// own, never inside a signal handler. One file per host implements it
// (senales_posix.cpp, senales_windows.cpp).
//
// POSIX: SIGINT, SIGTERM and SIGHUP are blocked in every thread (call
// Vigila before any other thread exists, so that Qt's and the driver's
// threads inherit the mask) and a watcher thread takes them with sigwait.
// A signal that the program was started with ignored (nohup's SIGHUP, the
// SIGINT of a background job) stays ignored. Children started later reset
// their mask (Entorno::IniciaLote does).
// Windows: a console control handler (SetConsoleCtrlHandler) for CTRL_C,
// CTRL_BREAK, CTRL_CLOSE, CTRL_LOGOFF and CTRL_SHUTDOWN, where they reach
// the process; the system runs it on a thread of its own. A logoff or a
// shutdown also comes as WM_ENDSESSION to a hidden top-level window of the
// program's own (a process with user32 gets no console event for them).
#pragma once

#include <functional>

#include "platform/parada.h"

namespace zefi::senales {

// Starts watching. Each stop is handed to `aviso` on the watcher's thread,
// one at a time, in the order they came. Once per program; the watcher
// lives until the program ends.
void Vigila(std::function<void(const Senal&)> aviso);

// Ends the program at once with the status of `senal`, without unwinding
// and without waiting for anything. POSIX: the signal's default action,
// re-raised, so that the parent sees the program ended by that signal;
// Windows: the process is terminated with status 130. Whatever must be
// written must have been written before.
[[noreturn]] void TerminaPor(const Senal& senal);

// Whether the update run is sending batches. Windows: meanwhile a logoff or
// shutdown shows why the program holds it (ShutdownBlockReasonCreate on the
// hidden window). POSIX: nothing. Safe from any thread.
void EnviaLotes(bool si);

}  // namespace zefi::senales
