// What the check-only start asks the POSIX host without writing: the
// failures it gives are the numbers the writes would give, and it leaves
// every folder as it found it.
#include "platform/sondeo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>
#include <vector>

#include "platform/errores.h"

namespace zefi {
namespace {

class SondeoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("c/ZEFI/Logs")));
    ASSERT_TRUE(QFile::link(tmp.filePath(QStringLiteral("c")), tmp.filePath(QStringLiteral("c:"))));
    QFile archivo(tmp.filePath(QStringLiteral("c/ZEFI/archivo.txt")));
    ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
    ajustes.carpetaUnidades = tmp.path();
  }
  QStringList Contenido() const {
    QStringList r;
    for (const QString& f : QDir(tmp.filePath(QStringLiteral("c/ZEFI"))).entryList(QDir::AllEntries | QDir::Hidden))
      r << f;
    return r;
  }
  QTemporaryDir tmp;
  Ajustes ajustes;
};

TEST_F(SondeoTest, CarpetaQueAdmiteArchivos) {
  struct Caso {
    const char* carpeta;
    std::optional<int32_t> numero;  // none: it takes files
  };
  const std::vector<Caso> casos = {
      {"C:\\ZEFI\\Logs\\", {}},
      {"c:\\zefi\\logs", {}},  // letter case and the closing "\" do not matter
      {"C:\\", {}},
      {"C:\\ZEFI\\NoEsta\\", errores::kRutaNoEncontrada},
      {"C:\\ZEFI\\archivo.txt\\", errores::kRutaNoEncontrada},
      {"Q:\\ZEFI\\", errores::kDispositivoNoDisponible},
  };
  const QStringList antes = Contenido();
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.carpeta);
    const Estado e = sondeo::CarpetaAdmiteArchivos(ajustes, QString::fromLatin1(caso.carpeta));
    EXPECT_EQ(e.ok(), !caso.numero.has_value());
    if (!e.ok() && caso.numero) EXPECT_EQ(e.fallo().numero, *caso.numero) << e.fallo().descripcion.toStdString();
  }
  EXPECT_EQ(Contenido(), antes);
}

TEST_F(SondeoTest, ElSelloSePodriaGuardar) {
  const QString reg = tmp.filePath(QStringLiteral("zefi.reg"));
  ajustes.archivoRegistro = reg;
  QFile archivo(reg);
  ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
  archivo.close();
  EXPECT_TRUE(sondeo::SelloAlmacenable(ajustes).ok());

  // Read-only: the writer leaves it as it is.
  ASSERT_TRUE(QFile::setPermissions(reg, QFile::ReadOwner | QFile::ReadGroup));
  Estado e = sondeo::SelloAlmacenable(ajustes);
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.fallo().numero, errores::kPermisoDenegado);

  ajustes.archivoRegistro = tmp.filePath(QStringLiteral("no-esta/zefi.reg"));
  e = sondeo::SelloAlmacenable(ajustes);
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.fallo().numero, errores::kRutaNoEncontrada);
}

TEST_F(SondeoTest, ElInterpreteSeBuscaComoAlArrancar) {
  ajustes.interprete = {QStringLiteral("sh"), QStringLiteral("-c")};
  Resultado<QString> hallado = sondeo::Interprete(ajustes);
  ASSERT_TRUE(hallado.ok());
  EXPECT_TRUE(hallado.valor().endsWith(QStringLiteral("/sh")));

  ajustes.interprete = {QStringLiteral("no-hay-tal-zefi"), QStringLiteral("cmd")};
  hallado = sondeo::Interprete(ajustes);
  ASSERT_FALSE(hallado.ok());
  EXPECT_EQ(hallado.fallo(), errores::Crea(errores::kArchivoNoEncontrado,
                                           QStringLiteral("no-hay-tal-zefi, el int\u00e9rprete de comandos "
                                                          "(ZEFI_INTERPRETE)")));
  ajustes.interprete = {tmp.filePath(QStringLiteral("no-esta"))};
  EXPECT_FALSE(sondeo::Interprete(ajustes).ok());
}

}  // namespace
}  // namespace zefi
