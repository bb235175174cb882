// Connection records: how a registry text becomes CamposServer, and that
// the reads go to "Software\ZEFI" of the local-machine hive.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "fakes/componentes_falsos.h"
#include "fakes/entorno_memoria.h"
#include "fakes/pantalla_falsa.h"
#include "platform/errores.h"
#include "settings/fabricas.h"
#include "settings/registros.h"

namespace zefi {
namespace {

// Each test starts with its own fake registry scene, in-memory environment and context. The
// context's reader shares escena_ with the test, so a text put in escena_->registro is what the
// next LeeDatosServer finds, and its split fields stay in c_.CamposServer for CampoServer to
// index. Tests of the .reg format swap that reader for one that opens a file.
class Registros : public ::testing::Test {
 protected:
  Registros() : catalogo_(pruebas::CatalogoFalso(escena_)), c_(entorno_, bitacora_, catalogo_, pantalla_) {
    c_.lector = std::make_unique<pruebas::LectorFalso>(escena_);
  }

  // Members are built in this order whatever the initialiser list says: catalogo_ needs escena_,
  // and c_ needs the four members just before it.
  std::shared_ptr<pruebas::Escena> escena_ = std::make_shared<pruebas::Escena>();
  EntornoMemoria entorno_;
  Bitacora bitacora_;
  Catalogo catalogo_;
  pruebas::PantallaFalsa pantalla_;
  Contexto c_;
};

TEST_F(Registros, PartirElRegistro) {
  // Splitting trims nothing, keeps empty fields and sets no limit of four. An empty text gives no
  // fields, but "|" gives two empty ones and "a|b|" gives three.
  struct Caso {
    QString texto;
    QStringList campos;
  } casos[] = {
      {QString(), {}},
      {QStringLiteral("SRV"), {QStringLiteral("SRV")}},
      {QStringLiteral("SRV\\I|sa|xyz|ZEFICT"),
       {QStringLiteral("SRV\\I"), QStringLiteral("sa"), QStringLiteral("xyz"), QStringLiteral("ZEFICT")}},
      {QStringLiteral("a||c|d"), {QStringLiteral("a"), QString(), QStringLiteral("c"), QStringLiteral("d")}},
      {QStringLiteral("|"), {QString(), QString()}},
      {QStringLiteral(" s | u |p| db "),
       {QStringLiteral(" s "), QStringLiteral(" u "), QStringLiteral("p"), QStringLiteral(" db ")}},
      {QStringLiteral("a|b|c|d|e|f"),
       {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
        QStringLiteral("e"), QStringLiteral("f")}},
      {QStringLiteral("a|b|"), {QStringLiteral("a"), QStringLiteral("b"), QString()}},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.texto.toStdString());
    // The same value is overwritten in the same context each round, so fields left from the case
    // before would show: six from "a|b|c|d|e|f", then three from "a|b|".
    escena_->registro[QStringLiteral("DatosServerDos")] = caso.texto;
    ASSERT_TRUE(LeeDatosServer(c_, QStringLiteral("DatosServerDos")).ok());
    EXPECT_EQ(c_.CamposServer, caso.campos);
    EXPECT_EQ(c_.ClaveRegistro, QStringLiteral("Software\\ZEFI"));
    EXPECT_EQ(c_.NombreValor, QStringLiteral("DatosServerDos"));
    for (int i = 0; i < caso.campos.size(); ++i) EXPECT_EQ(CampoServer(c_, i).valor(), caso.campos[i]);
    // Valid indexes run from 0 to size - 1. For the empty text the size is 0, so even index 0 must
    // fail.
    for (int i : {int(caso.campos.size()), -1}) {
      Resultado<QString> r = CampoServer(c_, i);
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.fallo().numero, errores::kSubindiceFueraDeIntervalo);
    }
  }
}

TEST_F(Registros, UnaLecturaFallidaNoDejaCampos) {
  // A good read comes first, so that the empty list at the end can only come from the failed read
  // clearing it.
  escena_->registro[QStringLiteral("DatosServerUno")] = QStringLiteral("s|u|clave en claro|db");
  ASSERT_TRUE(LeeDatosServer(c_, QStringLiteral("DatosServerUno")).ok());
  escena_->falloLecturaDe[QStringLiteral("DatosServerDos")] = Fallo{53, QStringLiteral("sin archivo")};
  Estado e = LeeDatosServer(c_, QStringLiteral("DatosServerDos"));
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.fallo(), (Fallo{53, QStringLiteral("sin archivo")}));
  EXPECT_TRUE(c_.CamposServer.isEmpty());

  // With no reader in the context, a read must come back as a failure and not touch the null
  // pointer.
  c_.lector.reset();
  EXPECT_EQ(LeeValorRegistro(c_, QStringLiteral("PathEjecutables")).fallo().numero,
            errores::kNoSePuedeCrearObjeto);
}

TEST_F(Registros, ConElArchivoDeRegistroReal) {
  QTemporaryDir dir;
  const QString ruta = dir.filePath(QStringLiteral("zefi.reg"));
  QFile f(ruta);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // A .reg string doubles its backslashes and the C++ literal doubles them again: four here are
  // two in the file and one in the value. The section says SOFTWARE while the context's key says
  // Software, so the match has to ignore case.
  f.write(
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZEFI]\r\n"
      "\"PathEjecutables\"=\"C:\\\\ZEFI\\\\Bin\"\r\n\"DatosServerUno\"=\"SRV |sa|x|ZEFICT\"\r\n");
  // Closing writes out what QFile still buffers, before the reader is given the path.
  f.close();
  c_.lector = CreaLectorRegistroReg(ruta);
  EXPECT_EQ(LeeValorRegistro(c_, QStringLiteral("PathEjecutables")).valor(), QStringLiteral("C:\\ZEFI\\Bin"));
  ASSERT_TRUE(LeeDatosServer(c_, NombreRegistroDe(1)).ok());
  EXPECT_EQ(c_.CamposServer, (QStringList{QStringLiteral("SRV "), QStringLiteral("sa"), QStringLiteral("x"),
                                          QStringLiteral("ZEFICT")}));
  // Selector 2 names a value that this file lacks. An absent value is a successful read of an
  // empty text, and it also replaces the four fields read just before.
  ASSERT_TRUE(LeeDatosServer(c_, NombreRegistroDe(2)).ok());
  EXPECT_TRUE(c_.CamposServer.isEmpty());
}

// One sample for each key that Windows exports: 32-bit and 64-bit.
TEST_F(Registros, LosEjemplosSeLeen) {
  for (const auto& [archivo, carpeta] :
       {std::pair{ZEFI_EJEMPLO_REG, "C:\\Archivos de programa\\ZEFI\\Ejecutables"},
        std::pair{ZEFI_EJEMPLO_REG_64, "C:\\Archivos de programa (x86)\\ZEFI\\Ejecutables"}}) {
    SCOPED_TRACE(archivo);
    c_.lector = CreaLectorRegistroReg(QString::fromUtf8(archivo));
    EXPECT_EQ(LeeValorRegistro(c_, QStringLiteral("PathEjecutables")).valor(), QString::fromUtf8(carpeta));
    for (int16_t selector : {int16_t(1), int16_t(2)}) {
      ASSERT_TRUE(LeeDatosServer(c_, NombreRegistroDe(selector)).ok());
      EXPECT_EQ(c_.CamposServer.size(), 4);
    }
  }
}

}  // namespace
}  // namespace zefi
