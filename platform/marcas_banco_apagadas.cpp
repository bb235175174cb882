// The benchmark's marks in every build but the benchmark's own: nothing.
#include "platform/marcas_banco.h"

namespace zefi::banco {

void Marca(const char*) {}
void EscribeMarcas() {}
void Empieza(const char*) {}
void Termina(const char*) {}

}  // namespace zefi::banco
