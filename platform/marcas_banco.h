// Start-up timing for testbed/banco/banco.sh only. With ZEFI_BANCO_MARCAS naming a
// file, Marca keeps the time at which each phase of the start-up ended, and
// EscribeMarcas appends them to that file as "fase NOMBRE segundos=S", S
// counted from ZEFI_BANCO_LANZADO (the launcher's clock just before exec, in
// seconds since the epoch) or, without it, from the first mark. The program
// times itself, so nothing has to poll it. Without the variable a mark costs
// one test.
#pragma once

namespace zefi::banco {

// `fase` must live as long as the program (a literal).
void Marca(const char* fase);
// Once, when the window is ready; later marks are dropped.
void EscribeMarcas();

}  // namespace zefi::banco
