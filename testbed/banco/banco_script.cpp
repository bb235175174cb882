// Runs one script file through the tool's own runner, without a window, and
// prints how long it took and the peak resident memory. The benchmark
// script compares it with FreeTDS's bsqldb on the same file and stand-in.
//
//   banco-script 'C:\archivo.sql'     (settings from the environment, as the tool reads them)
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

#include "platform/ajustes.h"
#include "platform/catalogo.h"
#include "platform/entorno.h"
#include "platform/pantalla.h"
#include "records/contexto.h"
#include "scripts/ejecuta_script.h"
#include "settings/fabricas.h"
#include "settings/verificaciones.h"

namespace {

class PantallaNula : public zefi::Pantalla {
 public:
  void EstableceEstado(const QString&) override {}
  void EstableceAvance(float v) override { avance_ = v; }
  float Avance() const override { return avance_; }
  void EstablecePuntero(zefi::Puntero) override {}
  void HabilitaIniciar(bool) override {}
  void HabilitaSalir(bool) override {}
  void MuestraSalir(bool) override {}
  QString Titulo() const override { return {}; }
  void ProcesaEventos() override {}
  bool CierrePedido() const override { return false; }
  void MuestraMensaje(const QString& texto, zefi::Icono, const QString&) override {
    std::fprintf(stderr, "mensaje: %s\n", qPrintable(texto));
  }

 private:
  float avance_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "uso: banco-script RUTA\n");
    return 2;
  }
  const zefi::Ajustes ajustes = zefi::Ajustes::DelEntorno();
  zefi::Catalogo catalogo = zefi::CatalogoReal(ajustes);
  PantallaNula pantalla;
  zefi::Bitacora bitacora;
  zefi::Contexto c(zefi::Entorno::PorDefecto(), bitacora, catalogo, pantalla);
  auto servidor = catalogo.Crea<zefi::ServidorSql>(zefi::clases::kServidorSql);
  auto lector = catalogo.Crea<zefi::LectorRegistro>(zefi::clases::kLectorRegistro);
  if (!servidor.ok() || !lector.ok()) {
    std::fprintf(stderr, "no se pudieron crear los componentes\n");
    return 1;
  }
  c.servidor = std::move(servidor).valor();
  c.lector = std::move(lector).valor();
  if (!zefi::VerificaNombreBasesDatos(c)) {
    std::fprintf(stderr, "la verificacion de las bases de datos fallo\n");
    return 1;
  }
  QElapsedTimer reloj;
  reloj.start();
  zefi::EjecutaScript(c, QString::fromLocal8Bit(argv[1]), 2);
  const double segundos = reloj.nsecsElapsed() / 1e9;
  rusage uso{};
  getrusage(RUSAGE_SELF, &uso);
  std::printf("segundos=%.3f memoria_pico_kb=%ld error=%d\n", segundos, uso.ru_maxrss, c.HayError ? 1 : 0);
  (void)c.servidor->DisConnect();
  return c.HayError ? 1 : 0;
}
