// A broken invariant in a fuzz target: print what failed and abort, so
// libFuzzer keeps the input that caused it.
#pragma once

#include <QString>

#include <cstdio>
#include <cstdlib>

#define ZEFI_EXIGE(condicion, detalle)                                                     \
  do {                                                                                     \
    if (!(condicion)) {                                                                    \
      std::fprintf(stderr, "%s:%d: no se cumple %s: %s\n", __FILE__, __LINE__, #condicion, \
                   qUtf8Printable(QString(detalle)));                                      \
      std::abort();                                                                        \
    }                                                                                      \
  } while (0)
