// Timing for testbed/banco/banco.sh only, in a build made with ZEFI_BANCO=ON
// (marcas_banco_activas.cpp); any other build, the program an administrator
// runs among them, compiles them as calls that do nothing
// (marcas_banco_apagadas.cpp), and no variable turns them on.
//
// With ZEFI_BANCO_MARCAS naming a file, Marca keeps the time at which each
// phase of the start-up ended, and EscribeMarcas appends them to that file
// as "fase NOMBRE segundos=S", S counted from ZEFI_BANCO_LANZADO (the
// launcher's clock just before exec, in seconds since the epoch) or,
// without it, from the first mark. The program times itself, so nothing has
// to poll it. Without the variable a mark costs one test.
#pragma once

namespace zefi::banco {

// `fase` must live as long as the program (a literal).
void Marca(const char* fase);
// Once, when the window is ready; later marks are dropped.
void EscribeMarcas();

// The run, timed from the window: Empieza appends `linea` at once and starts
// a clock; the first Termina after it appends "NOMBRE segundos=S", S the
// seconds since Empieza.
void Empieza(const char* linea);
void Termina(const char* nombre);

}  // namespace zefi::banco
