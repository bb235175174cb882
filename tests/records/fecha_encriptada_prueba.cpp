// The date stamp: today's date ciphered with the regional separator and
// stored as FechaEncript, the cipher released, and what each failure logs;
// and the writing of a registry value into the log folder.
#include "records/fecha_encriptada.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "fakes/mundo.h"
#include "fakes/otro_usuario.h"
#include "platform/claves.h"
#include "settings/fabricas.h"

namespace zefi {
namespace {

// Counts the writers that the catalog makes.
struct Banco : pruebas::Mundo {
  // Staying at 0 proves that no writer was even requested, which an empty list of writes could not
  // tell from a writer that was made and failed.
  int escritoresCreados = 0;

  Banco() {
    // The factory captures this bench, so the bench must outlive every use of its catalog and must
    // not be copied.
    catalogo.Registra(clases::kEscritorRegistro, [this] {
      ++escritoresCreados;
      return std::make_unique<pruebas::EscritorFalso>(escena);
    });
  }
};

// How a log line starts under the fixed test clock, day first: 8 October 2013.
const QString kEntrada = QStringLiteral("08/10/2013|15:42:43|");

TEST(EncriptaFecha, GuardaLaFechaDeHoyCifradaConElSeparadorRegional) {
  // The stamp must follow the host's setting: 08/10/2013, 08.10.2013 and 08-10-2013 in turn.
  for (QChar sep : {QChar(u'/'), QChar(u'.'), QChar(u'-')}) {
    Banco b;
    // The sodium cipher stands in for the fake here, since the stored text has to survive a real
    // round trip.
    b.catalogo.Registra(clases::kCifrador, [] { return CreaCifradorSodium(); });
    b.entorno.PonSeparadorFecha(sep);
    EncriptaFecha(b.c);
    ASSERT_EQ(b.escena->escrituras.size(), 1u);
    EXPECT_EQ(b.escena->escrituras[0].first, QStringLiteral("ZEFI\\FechaEncript"));
    QString cifrada = b.escena->escrituras[0].second;
    const QString hoy = QStringLiteral("08") + sep + QStringLiteral("10") + sep + QStringLiteral("2013");
    EXPECT_FALSE(cifrada.contains(hoy));
    // A fresh cipher with the same key must recover the date, so the stored text cannot depend on
    // state held by the instance that made it.
    auto claro = CreaCifradorSodium()->EncryptDecrypt(cifrada, claves::Fecha(), false, 1);
    ASSERT_TRUE(claro.ok()) << qPrintable(claro.fallo().descripcion);
    EXPECT_EQ(claro.valor(), hoy);
    EXPECT_FALSE(b.c.HayError);
    EXPECT_TRUE(b.entorno.Archivos().isEmpty());
  }
}

TEST(EncriptaFecha, LiberaElCifradorTrasEscribir) {
  Banco b;
  EncriptaFecha(b.c);
  EXPECT_EQ(b.escena->escrituras.size(), 1u);
  // The counts live in the shared scene, so they can still be read after the cipher is gone.
  EXPECT_EQ(b.escena->cifradoresCreados, 1);
  EXPECT_EQ(b.escena->cifradoresLiberados, 1);
}

TEST(EncriptaFecha, FallosDelCifradorNoLlamanAlEscritor) {
  const QString prefijo = QStringLiteral("Error en EncriptaFecha. Descripci\u00f3n del error: ");
  struct Caso {
    const char* nombre;
    std::function<void(Banco&)> prepara;
    QString descripcion;
  };
  // Two points of failure: the cipher cannot be created, or it is created and then fails to
  // encrypt. For the second, the log carries the description but not the number 5001.
  const Caso casos[] = {
      {"sin cifrador", [](Banco& b) { b.catalogo.Quita(clases::kCifrador); },
       QStringLiteral("El componente ActiveX no puede crear el objeto: SEGURIDAD.CCrypto")},
      {"cifrado",
       [](Banco& b) {
         b.escena->falloCifrado = Fallo{5001, QStringLiteral("clave no v\u00e1lida")};
       },
       QStringLiteral("clave no v\u00e1lida")},
  };
  for (const Caso& caso : casos) {
    Banco b;
    caso.prepara(b);
    EncriptaFecha(b.c);
    // Comparing the whole list also catches an extra line, not just a wrong one.
    EXPECT_EQ(b.LineasLog(), QStringList{kEntrada + prefijo + caso.descripcion}) << caso.nombre;
    EXPECT_TRUE(b.c.HayError) << caso.nombre;
    EXPECT_EQ(b.escritoresCreados, 0) << caso.nombre;
    EXPECT_TRUE(b.escena->escrituras.empty()) << caso.nombre;
    // Compared with each other because the cases differ: without a cipher both counts are 0, while
    // a cipher that failed must still be released.
    EXPECT_EQ(b.escena->cifradoresCreados, b.escena->cifradoresLiberados) << caso.nombre;
  }
}

// The writing step logs under its own name and sets HayError; EncriptaFecha must not add a second
// line for the same failure.
TEST(EncriptaFecha, FallosDelEscritorSoloDanSuPropiaLinea) {
  const QString prefijo = QStringLiteral("Error en escribeValorEnRegistry. Descripci\u00f3n del error: ");
  struct Caso {
    const char* nombre;
    std::function<void(Banco&)> prepara;
    QString descripcion;
  };
  const Caso casos[] = {
      {"sin escritor", [](Banco& b) { b.catalogo.Quita(clases::kEscritorRegistro); },
       QStringLiteral("El componente ActiveX no puede crear el objeto: SysRegistry.clsRegistry")},
      {"escritura",
       [](Banco& b) {
         b.escena->falloEscritura = Fallo{5002, QStringLiteral("sin acceso")};
       },
       QStringLiteral("sin acceso")},
  };
  for (const Caso& caso : casos) {
    Banco b;
    caso.prepara(b);
    EncriptaFecha(b.c);
    EXPECT_EQ(b.LineasLog(), QStringList{kEntrada + prefijo + caso.descripcion}) << caso.nombre;
    EXPECT_TRUE(b.c.HayError) << caso.nombre;
    // The cipher has done its work before the writer is needed, so a writer failure must still
    // leave it created once and released once.
    EXPECT_EQ(b.escena->cifradoresCreados, 1) << caso.nombre;
    EXPECT_EQ(b.escena->cifradoresLiberados, 1) << caso.nombre;
  }
}

TEST(EscribeValorEnRegistry, GuardaElTextoEnteroEnLaCarpetaDelLog) {
  Banco b;
  // The folder must exist on the in-memory host as well as be named in CarpetaLog, because an
  // entry for a missing folder is silently dropped.
  b.entorno.PonCarpeta(QStringLiteral("C:\\Log\\"));
  b.c.CarpetaLog = QStringLiteral("C:\\Log\\");
  // The bar also separates the fields of a log line, and the last letter is outside ASCII; both
  // must reach the writer unchanged.
  escribeValorEnRegistry(b.c, QStringLiteral("a|b c\u00f1"));
  ASSERT_EQ(b.escena->escrituras.size(), 1u);
  EXPECT_EQ(b.escena->escrituras[0].second, QStringLiteral("a|b c\u00f1"));

  // Set only after the good write, so the single file found below comes from this failure.
  b.escena->falloEscritura = Fallo{5002, QStringLiteral("x")};
  escribeValorEnRegistry(b.c, QStringLiteral("v"));
  EXPECT_EQ(b.entorno.Archivos(),
            QStringList{QStringLiteral("C:\\Log\\errLogFileBDAct2_9_6_1-20131008.txt")});
}

// With the real writer on a registry file that the administrator gave to
// another user: the stamp goes in and the file stays that user's; run by a
// user who could replace the file but not give it back, the writer's line
// and the file as it was.
TEST(EscribeValorEnRegistry, ElArchivoDeRegistroConservaSuDueno) {
  if (geteuid() != 0) GTEST_SKIP() << "only root gives a file to another user";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString ruta = dir.filePath(QStringLiteral("zefi.reg"));
  const QByteArray c = QFile::encodeName(ruta);
  {
    // The inner block closes the file, so its bytes are on disk before the writer opens it.
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\ZEFI]\r\n\"PathEjecutables\"=\"C:"
        "\\\\Z\"\r\n");
  }
  ASSERT_EQ(::chown(c.constData(), 12345, 23456), 0);
  ASSERT_EQ(::chmod(c.constData(), 0640), 0);
  // Gives "uid:gid mode" with the mode in octal. The mask drops the file type bits: 0100640
  // becomes "640".
  auto dueno = [&] {
    struct stat st {};
    ::stat(c.constData(), &st);
    return QStringLiteral("%1:%2 %3").arg(st.st_uid).arg(st.st_gid).arg(st.st_mode & 07777, 0, 8);
  };
  // Only the writer is real; the cipher stays the fake, which is why the value read back below is
  // the legible "cifrado(08/10/2013)".
  auto conArchivo = [&](Banco& b) {
    b.catalogo.Registra(clases::kEscritorRegistro, [ruta] { return CreaEscritorRegistroReg(ruta); });
  };

  Banco b;
  conArchivo(b);
  EncriptaFecha(b.c);
  EXPECT_EQ(b.LineasLog(), QStringList());
  EXPECT_FALSE(b.c.HayError);
  EXPECT_EQ(dueno(), QStringLiteral("12345:23456 640"));
  QString clave = QStringLiteral("Software\\ZEFI"), nombre = QStringLiteral("FechaEncript");
  EXPECT_EQ(CreaLectorRegistroReg(ruta)->GetRegValue(QStringLiteral("&H80000002"), clave, nombre).valor(),
            QStringLiteral("cifrado(08/10/2013)"));

  // Owning the folder lets user 12346 replace the file, and mode 0666 lets it read and write it,
  // but only a privileged process could give a new file back to 12345.
  ASSERT_EQ(::chown(QFile::encodeName(dir.path()).constData(), 12346, 12346), 0);
  ASSERT_EQ(::chmod(c.constData(), 0666), 0);
  QFile f(ruta);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Taken after the first stamp, so the comparison at the end covers that stamp too.
  const QByteArray antes = f.readAll();
  f.close();
  // The bench is built under the other user and its log is in memory, so the outcome comes back as
  // bytes: a HayError line if the flag was set, then the log lines.
  const std::optional<QByteArray> lineas = pruebas::ComoOtroUsuario(12346, 12346, [&] {
    Banco otro;
    conArchivo(otro);
    EncriptaFecha(otro.c);
    return (otro.c.HayError ? QStringLiteral("HayError\n") : QString()).toUtf8() +
           otro.LineasLog().join(u'\n').toUtf8();
  });
  ASSERT_TRUE(lineas);
  EXPECT_EQ(QString::fromUtf8(*lineas),
            QStringLiteral("HayError\n") + kEntrada +
                QStringLiteral(
                    "Error en escribeValorEnRegistry. Descripci\u00f3n del error: Permiso denegado: no se "
                    "pueden conservar el due\u00f1o (12345), el grupo (23456) y el modo (0666) de ") +
                ruta);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), antes);
  // Mode 666 is the one set just before the refused write; owner and group are still the original
  // ones.
  EXPECT_EQ(dueno(), QStringLiteral("12345:23456 666"));
}

}  // namespace
}  // namespace zefi
