// What the process needs before anything else, whatever way it starts. One
// file per host implements it (proceso_posix.cpp, proceso_windows.cpp).
//
// POSIX: standard input, output and error are open: one that the program
// was started without is opened on /dev/null, so that no file the program
// opens takes its number and gets what is written there (the closing line
// into the lock file). SIGPIPE does not end the program: a reader of its
// output that has gone away (`| head -1`, a dead log pipe) costs the lines
// it would have read, never the status. It is caught, not ignored, so that
// the programs the tool starts get it back as it was.
// Windows: nothing.
#pragma once

namespace zefi::proceso {

// First thing in main.
void Prepara();

}  // namespace zefi::proceso
