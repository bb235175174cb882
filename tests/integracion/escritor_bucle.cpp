// Writes ValorGrande(desde), ValorGrande(desde + 1)... into a .reg file with
// the real writer until it is killed. Prints each round once it is stored.
#include <QString>

#include <cstdio>
#include <cstdlib>

#include "integracion/valores_grandes.h"
#include "settings/fabricas.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "uso: %s archivo.reg primera_ronda\n", argv[0]);
    return 2;
  }
  auto escritor = zefi::CreaEscritorRegistroReg(QString::fromLocal8Bit(argv[1]));
  for (int ronda = std::atoi(argv[2]);; ++ronda) {
    QString seccion = zefi::pruebas::kSeccionBucle;
    QString nombre = zefi::pruebas::kNombreBucle;
    QString valor = zefi::pruebas::ValorGrande(ronda);
    const zefi::Estado e = escritor->WriteRegistry(seccion, nombre, valor);
    if (!e) {
      std::fprintf(stderr, "%d %s\n", e.fallo().numero, qPrintable(e.fallo().descripcion));
      return 1;
    }
    std::printf("%d\n", ronda);
    std::fflush(stdout);
  }
}
