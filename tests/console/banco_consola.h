// The scene that the console tests start from: the machine and both
// databases pass the checks, the script files are missing (the embedded
// runner applies the update), the log folder exists. Host and server calls
// that mark the start-up steps also land on one time line (`orden`).
#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <QStringList>

#include <memory>

#include "console/actualizacion.h"
#include "fakes/componentes_falsos.h"
#include "fakes/pantalla_falsa.h"
#include "platform/entorno_memoria.h"
#include "settings/catalogo.h"
#include "settings/contexto.h"

namespace zefi::pruebas {

inline const QString kCarpetaLog = QStringLiteral("C:\\ZEFI\\Actualizacion ZEFI 2.9.6.1\\");

// Puts the host calls and the component calls that mark each start-up step
// on one time line.
struct Orden {
  QStringList pasos;
};

class EntornoOrdenado : public EntornoMemoria {
 public:
  explicit EntornoOrdenado(std::shared_ptr<Orden> o) : o_(std::move(o)) {}
  Estado IniciaOculto(const QString& ruta, bool borrar) override {
    o_->pasos << QStringLiteral("RegistraDLLs");
    return EntornoMemoria::IniciaOculto(ruta, borrar);
  }
  Resultado<QString> NombreEquipo() override {
    o_->pasos << QStringLiteral("VerificaNombreMaquina");
    return EntornoMemoria::NombreEquipo();
  }

 private:
  std::shared_ptr<Orden> o_;
};

class ServidorOrdenado : public ServidorFalso {
 public:
  ServidorOrdenado(std::shared_ptr<Escena> e, std::shared_ptr<Orden> o)
      : ServidorFalso(std::move(e)), o_(std::move(o)) {}
  Estado Connect(const QString& s, const QString& u, const QString& p) override {
    o_->pasos << QStringLiteral("VerificaNombreBasesDatos");
    return ServidorFalso::Connect(s, u, p);
  }

 private:
  std::shared_ptr<Orden> o_;
};

// One test's world; the window tests use all but `pantalla` and c().
struct Banco {
  Banco() {
    escena->registro.insert(QStringLiteral("PathEjecutables"), QStringLiteral("C:\\Zefi\\Ejecutables\\"));
    escena->registro.insert(QStringLiteral("DatosServerDos"),
                            QStringLiteral("SERVIDOR|sa|cifrado(secreto)|BaseDos"));
    escena->registro.insert(QStringLiteral("DatosServerUno"),
                            QStringLiteral("SERVIDOR|sa|cifrado(secreto)|BaseUno"));
    escena->basesDatos = {QStringLiteral("BaseDos"), QStringLiteral("BaseUno")};
    entorno.PonNombreEquipo(QStringLiteral("servidor"));
    entorno.PonCarpeta(QStringLiteral("C:\\"));
    entorno.PonCarpeta(kCarpetaLog);
    entorno.PonAhora(QDateTime(QDate(2024, 3, 15), QTime(10, 0, 0)));

    catalogo = CatalogoFalso(escena);
    auto e = escena;
    auto o = orden;
    catalogo.Registra(clases::kServidorSql, [e, o] {
      o->pasos << QStringLiteral("Crea SQLDMO.SQLServer");
      return std::make_unique<ServidorOrdenado>(e, o);
    });
    catalogo.Registra(clases::kLectorRegistro, [e, o] {
      o->pasos << QStringLiteral("Crea Funciones_ZEFI.cls_Registry");
      return std::make_unique<LectorFalso>(e);
    });
  }

  // Built on first use, so a test can change the catalog before.
  Contexto& c() {
    if (!c_) c_ = std::make_unique<Contexto>(entorno, catalogo, pantalla);
    return *c_;
  }

  void CargaLista() { ASSERT_EQ(Carga(c()), ResultadoCarga::Lista); }

  std::shared_ptr<Escena> escena = std::make_shared<Escena>();
  std::shared_ptr<Orden> orden = std::make_shared<Orden>();
  EntornoOrdenado entorno{orden};
  PantallaFalsa pantalla;
  Catalogo catalogo;
  std::unique_ptr<Contexto> c_;
};

}  // namespace zefi::pruebas
