// What the check-only start asks the POSIX host without writing: the
// failures it gives are the numbers the writes would give, and it leaves
// every folder as it found it.
#include "platform/sondeo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include "fakes/banderas.h"
#include "platform/errores.h"
#include "settings/fabricas.h"

namespace zefi {
namespace {

// googletest builds a new fixture for each test, so every test starts with its own temporary tree
// and its own settings, and may change both freely.
class SondeoTest : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running, so the tests can count on the tree
  // being complete.
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("c/ZEFI/Logs")));
    // The drive entry "c:" is a link to the plain folder "c". Tests can then prepare files under
    // "c/" and ask about them as "C:\".
    ASSERT_TRUE(QFile::link(tmp.filePath(QStringLiteral("c")), tmp.filePath(QStringLiteral("c:"))));
    QFile archivo(tmp.filePath(QStringLiteral("c/ZEFI/archivo.txt")));
    ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
    ajustes.carpetaUnidades = tmp.path();
  }
  // Hidden entries are included so that a leftover probe file with a leading dot would show up.
  // Only names directly inside ZEFI are listed; "." and ".." appear as well, equally in each
  // snapshot.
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
  // A path that runs into a plain file gives the same number as a missing folder, while a missing
  // drive has its own number.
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
    // Both sides are checked before they are read: a mismatch was already reported above, and
    // neither a failure of a good state nor the value of an empty optional may be asked for.
    if (!e.ok() && caso.numero) {
      EXPECT_EQ(e.fallo().numero, *caso.numero) << e.fallo().descripcion.toStdString();
    }
  }
  EXPECT_EQ(Contenido(), antes);
}

// Three states of the same setting are asked in turn: a writable file, the same file made
// read-only, and a path whose folder does not exist.
TEST_F(SondeoTest, ElSelloSePodriaGuardar) {
  const QString reg = tmp.filePath(QStringLiteral("zefi.reg"));
  ajustes.archivoRegistro = reg;
  QFile archivo(reg);
  ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
  archivo.close();
  EXPECT_TRUE(sondeo::SelloAlmacenable(ajustes).ok());

  // Read-only: the writer leaves it as it is.
  ASSERT_TRUE(QFile::setPermissions(reg, QFile::ReadOwner | QFile::ReadGroup));
  // The denial is expected for root as well, although the system would let root open the file for
  // writing, so the answer cannot rest on access alone.
  Estado e = sondeo::SelloAlmacenable(ajustes);
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.fallo().numero, errores::kPermisoDenegado);

  ajustes.archivoRegistro = tmp.filePath(QStringLiteral("no-esta/zefi.reg"));
  e = sondeo::SelloAlmacenable(ajustes);
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.fallo().numero, errores::kRutaNoEncontrada);
}

// For each registry file, the check's verdict is what the writer itself
// then does with it; asking changes nothing.
TEST_F(SondeoTest, ElSelloSePrediceComoLoHaceElEscritor) {
  // Root ignores permission bits on folders, so the way to close a folder depends on who runs the
  // test.
  const bool root = ::geteuid() == 0;
  const QString a = tmp.filePath(QStringLiteral("a")), b = tmp.filePath(QStringLiteral("b"));
  const QString reg = a + QStringLiteral("/zefi.reg");
  // Keeps the flag objects alive while a case runs; they are destroyed together at the end of each
  // round.
  std::vector<std::unique_ptr<pruebas::Bandera>> banderas;
  // The result tells whether the flag really took hold. False makes `prepara` fail, and the case
  // is then noted as not made instead of counted as an error.
  auto conBandera = [&](const QString& ruta, int bandera) {
    banderas.push_back(std::make_unique<pruebas::Bandera>(ruta, bandera));
    return banderas.back()->Puesta();
  };
  // A folder that takes no new file: root writes in any but an immutable one.
  auto cierra = [&](const QString& carpeta) {
    return root ? conBandera(carpeta, FS_IMMUTABLE_FL) : ::chmod(QFile::encodeName(carpeta).constData(), 0555) == 0;
  };
  // Writes a small but well-formed registry file, so that a refusal by the writer comes from
  // permissions or flags and not from the text. The file is closed when `f` goes out of scope.
  auto archivo = [&](const QString& ruta) {
    QFile f(ruta);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\ZEFI]\r\n"
            "\"PathEjecutables\"=\"C:\\\\ZEFI\\\\\"\r\n");
    return true;
  };
  // The file in b, reached from a through a link.
  auto enlace = [&] { return archivo(b + QStringLiteral("/zefi.reg")) && QFile::link(QStringLiteral("../b/zefi.reg"), reg); };
  struct Caso {
    const char* nombre;
    std::function<bool()> prepara;  // false: it cannot be made here
    // What the writer itself must manage. The prediction is never compared with this field, only
    // with the writer's actual result.
    bool guarda;
  };
  // The two link cases differ only in which folder is closed: what counts is the folder of the
  // real file, not that of the link. An append-only folder accepts new names but lets none be
  // renamed or removed, so an existing file in it cannot be replaced.
  const std::vector<Caso> casos = {
      {"un archivo", [&] { return archivo(reg); }, true},
      {"un enlace cuya carpeta no admite archivos, a un archivo en una que s\u00ed",
       [&] { return enlace() && cierra(a); }, true},
      {"un enlace en una carpeta que admite archivos, a uno en una que no",
       [&] { return enlace() && cierra(b); }, false},
      {"un archivo de solo lectura",
       [&] { return archivo(reg) && ::chmod(QFile::encodeName(reg).constData(), 0444) == 0; }, false},
      {"un archivo inmutable", [&] { return archivo(reg) && conBandera(reg, FS_IMMUTABLE_FL); }, false},
      {"un archivo de solo agregar", [&] { return archivo(reg) && conBandera(reg, FS_APPEND_FL); }, false},
      {"una carpeta de solo agregar", [&] { return archivo(reg) && conBandera(a, FS_APPEND_FL); }, false},
  };
  // Lists both folders with full paths, since a probe file could appear beside the link or beside
  // the file it leads to. QDir::System brings in links that lead nowhere.
  auto contenido = [&] {
    QStringList r;
    for (const QString& carpeta : {a, b})
      for (const QString& f : QDir(carpeta).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        r << carpeta + u'/' + f;
    return r;
  };
  QStringList sinHacer;
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    ASSERT_TRUE(QDir().mkpath(a) && QDir().mkpath(b));
    ajustes.archivoRegistro = reg;
    if (caso.prepara()) {
      // The order matters: snapshot, prediction, comparison, and only then the writer, which may
      // change the files. The writer so meets the same state that the prediction was made for.
      const QStringList antes = contenido();
      const Estado prediccion = sondeo::SelloAlmacenable(ajustes);
      EXPECT_EQ(contenido(), antes);
      QString seccion = QStringLiteral("ZEFI"), nombre = QStringLiteral("FechaEncript"), valor = QStringLiteral("x");
      const Estado escrito = CreaEscritorRegistroReg(reg)->WriteRegistry(seccion, nombre, valor);
      EXPECT_EQ(escrito.ok(), caso.guarda) << (escrito.ok() ? std::string() : escrito.fallo().descripcion.toStdString());
      EXPECT_EQ(prediccion.ok(), escrito.ok())
          << (prediccion.ok() ? std::string() : prediccion.fallo().descripcion.toStdString());
      // Numbers are compared only when both failed; a disagreement about success has already been
      // reported.
      if (!prediccion.ok() && !escrito.ok()) {
        EXPECT_EQ(prediccion.fallo().numero, escrito.fallo().numero);
      }
    } else {
      sinHacer << QString::fromUtf8(caso.nombre);
    }
    // Flags go before the cleanup, because neither an immutable file nor the entries of an
    // append-only folder can be deleted.
    banderas.clear();
    // Write permission is restored first: a user other than root cannot delete entries in a folder
    // left at 0555, and the next case needs both folders empty.
    for (const QString& carpeta : {a, b}) {
      ::chmod(QFile::encodeName(carpeta).constData(), 0755);
      QDir(carpeta).removeRecursively();
    }
  }
  // Cases that could not be prepared do not fail the test, so they are named in the output;
  // otherwise a pass would hide that they never ran.
  if (!sinHacer.isEmpty())
    std::cout << "[ NOTE     ] not made here (flags need root and a file system that keeps them): "
              << sinHacer.join(QStringLiteral(", ")).toStdString() << "\n";
}

// The first element of `interprete` is the program and the rest are its arguments. A bare name is
// searched for, and only the ending "/sh" is checked because its folder differs between systems.
TEST_F(SondeoTest, ElInterpreteSeBuscaComoAlArrancar) {
  ajustes.interprete = {QStringLiteral("sh"), QStringLiteral("-c")};
  Resultado<QString> hallado = sondeo::Interprete(ajustes);
  ASSERT_TRUE(hallado.ok());
  EXPECT_TRUE(hallado.valor().endsWith(QStringLiteral("/sh")));

  ajustes.interprete = {QStringLiteral("no-hay-tal-zefi"), QStringLiteral("cmd")};
  hallado = sondeo::Interprete(ajustes);
  ASSERT_FALSE(hallado.ok());
  // The whole failure is compared, text included, so the message must name both the program sought
  // and the setting to correct.
  EXPECT_EQ(hallado.fallo(), errores::Crea(errores::kArchivoNoEncontrado,
                                           QStringLiteral("no-hay-tal-zefi, el int\u00e9rprete de comandos "
                                                          "(ZEFI_INTERPRETE)")));
  ajustes.interprete = {tmp.filePath(QStringLiteral("no-esta"))};
  EXPECT_FALSE(sondeo::Interprete(ajustes).ok());
}

}  // namespace
}  // namespace zefi
