// Mapping of Windows-form paths onto a drive folder, and errno translation.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <ostream>

#include "platform/errores.h"
#include "platform/rutas.h"

namespace zefi {
namespace {

// One row of the mapping table. Caso takes the success branch when `fallo` is 0 and the failure
// branch otherwise, where `esperada` is not looked at. Rows that must succeed can therefore leave
// `fallo` out.
struct CasoRuta {
  const char* nombre;
  QString ruta;
  QString esperada;  // host path below the temporary root ("" with a failure)
  int32_t fallo = 0;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CasoRuta. Without it a failing row would be printed as raw bytes.
void PrintTo(const CasoRuta& c, std::ostream* os) {
  *os << c.ruta.toStdString() << " -> "
      << (c.fallo ? "fallo " + std::to_string(c.fallo) : c.esperada.toStdString());
}

// Drive C: is a link to a folder; drive D: is an upper-case entry that is a
// folder itself; E: is a link to nowhere.
class MapeoRutas : public testing::TestWithParam<CasoRuta> {
 protected:
  // Runs once before the first row, and all rows then share the tree. The letter case of each
  // folder matters, because rows such as "c:\zefi\EJECUTABLES\APP.EXE" expect to get back the
  // spelling used here.
  static void SetUpTestSuite() {
    raiz_ = new QTemporaryDir();
    const QString r = raiz_->path();
    QDir().mkpath(r + "/discoC/ZEFI/Ejecutables");
    QDir().mkpath(r + "/discoC/Sub dir");
    QDir().mkpath(r + "/unidades/D:/datos");
    QDir().mkpath(r + "/actual/Scripts");
    // QFile::link takes the target first and the link name second. The link is "c:" in lower case
    // while the other drive is "D:", so that rows asking for "C:" and "d:" both have to match
    // across letter case.
    QFile::link(r + "/discoC", r + "/unidades/c:");
    // The target is never created: the entry "e:" exists but leads nowhere, and its row expects
    // the same number as "Q:", which has no entry.
    QFile::link(r + "/no-existe", r + "/unidades/e:");
    QFile f(r + "/discoC/ZEFI/Ejecutables/App.exe");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // Deleting the QTemporaryDir also removes the tree from disk, so this must wait until the last
  // row has run.
  static void TearDownTestSuite() {
    delete raiz_;
    raiz_ = nullptr;
  }
  static QTemporaryDir* raiz_;
};
QTemporaryDir* MapeoRutas::raiz_ = nullptr;

TEST_P(MapeoRutas, Caso) {
  const CasoRuta& c = GetParam();
  const QString anterior = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(raiz_->path() + "/actual"));
  auto r = rutas::AAnfitrion(c.ruta, raiz_->path() + "/unidades");
  // The current folder belongs to the whole process. It is put back before any assertion can
  // return early, or a failing row would leave later tests in the wrong folder.
  QDir::setCurrent(anterior);
  if (c.fallo) {
    ASSERT_FALSE(r.ok()) << r.valor().toStdString();
    EXPECT_EQ(r.fallo().numero, c.fallo);
    // The message has to end with the path exactly as the caller wrote it, not with a host path.
    EXPECT_TRUE(r.fallo().descripcion.endsWith(c.ruta));
    return;
  }
  ASSERT_TRUE(r.ok()) << r.fallo().descripcion.toStdString();
  // The temporary root may itself be reached through a link, whereas the system reports the
  // current folder with links resolved, so the expected text is resolved too.
  const QString actual = QDir(raiz_->path() + "/actual").canonicalPath();
  QString esperada = c.esperada;
  esperada.replace(QStringLiteral("{actual}"), actual);
  // "{actual}/Scripts/Nuevo.sql" is absolute after the replacement and stays as it is;
  // "unidades/c:/ZEFI" has no leading slash and gets the temporary root in front.
  if (!esperada.startsWith(u'/')) esperada = raiz_->path() + u'/' + esperada;
  EXPECT_EQ(QFile::decodeName(r.valor()), esperada);
}

// The first field becomes the test's name, so it must be unique and hold only letters, digits and
// underscores. Among the rows, ".." stops at the drive's root: "C:\..\..\ZEFI\..\..\etc\passwd"
// ends as "c:/etc/passwd" inside the drive.
INSTANTIATE_TEST_SUITE_P(
    Tabla, MapeoRutas,
    testing::Values(
        CasoRuta{"unidad_exacta", "C:\\ZEFI\\Ejecutables\\App.exe", "unidades/c:/ZEFI/Ejecutables/App.exe"},
        CasoRuta{"sin_mayusculas", "c:\\zefi\\EJECUTABLES\\APP.EXE", "unidades/c:/ZEFI/Ejecutables/App.exe"},
        CasoRuta{"carpeta_con_barra_final", "C:\\ZEFI\\", "unidades/c:/ZEFI"},
        CasoRuta{"raiz_de_unidad", "C:\\", "unidades/c:"},
        CasoRuta{"barras_normales", "C:/zefi//ejecutables/./app.exe", "unidades/c:/ZEFI/Ejecutables/App.exe"},
        CasoRuta{"archivo_nuevo_conserva_nombre", "C:\\ZEFI\\RegDLL.Bat", "unidades/c:/ZEFI/RegDLL.Bat"},
        CasoRuta{"carpeta_que_falta", "C:\\zefi\\NoHay\\Otra\\a.txt", "unidades/c:/ZEFI/NoHay/Otra/a.txt"},
        CasoRuta{"con_blancos", "C:\\SUB DIR\\x.sql", "unidades/c:/Sub dir/x.sql"},
        CasoRuta{"unidad_en_mayuscula", "d:\\Datos\\x", "unidades/D:/datos/x"},
        CasoRuta{"raiz_sola_es_c", "\\ZEFI\\Ejecutables", "unidades/c:/ZEFI/Ejecutables"},
        CasoRuta{"sin_barra_tras_la_unidad", "C:zefi", "unidades/c:/ZEFI"},
        CasoRuta{"puntos_no_salen_de_la_unidad", "C:\\..\\..\\ZEFI\\..\\..\\etc\\passwd",
                 "unidades/c:/etc/passwd"},
        CasoRuta{"relativa", "scripts\\Nuevo.sql", "{actual}/Scripts/Nuevo.sql"},
        CasoRuta{"relativa_sola", "Componentes\\RegDLL.bat", "{actual}/Componentes/RegDLL.bat"},
        CasoRuta{"unidad_que_falta", "Q:\\ZEFI\\x.txt", "", errores::kDispositivoNoDisponible},
        CasoRuta{"enlace_de_unidad_roto", "E:\\x.txt", "", errores::kDispositivoNoDisponible},
        CasoRuta{"red", "\\\\servidor\\recurso\\x.txt", "", errores::kNombreArchivoIncorrecto},
        CasoRuta{"red_con_barras_normales", "//servidor/recurso", "", errores::kNombreArchivoIncorrecto},
        CasoRuta{"caracter_no_valido", "C:\\ZEFI\\a?b.txt", "", errores::kNombreArchivoIncorrecto},
        CasoRuta{"dos_puntos_de_mas", "C:\\ZEFI\\a:b", "", errores::kNombreArchivoIncorrecto},
        CasoRuta{"comillas", "C:\\ZE\"FI", "", errores::kNombreArchivoIncorrecto},
        CasoRuta{"vacia", "", "", errores::kNombreArchivoIncorrecto}),
    [](const testing::TestParamInfo<CasoRuta>& info) { return std::string(info.param.nombre); });

// ENOENT is the one code here tried with two host paths, since its number depends on whether the
// containing folder is there.
TEST(FalloPosix, NumeroPorErrno) {
  QTemporaryDir raiz;
  // Neither path names a file that exists. `existe` has its folder in place, so only the file is
  // missing; `noExiste` lacks the folder "no" as well.
  const QByteArray existe = QFile::encodeName(raiz.path()) + "/falta.txt";
  const QByteArray noExiste = QFile::encodeName(raiz.path()) + "/no/falta.txt";
  struct {
    int codigo;
    QByteArray anfitrion;
    int32_t numero;
  } casos[] = {
      {ENOENT, existe, errores::kArchivoNoEncontrado},
      {ENOENT, noExiste, errores::kRutaNoEncontrada},
      {ENOTDIR, existe, errores::kRutaNoEncontrada},
      {EACCES, existe, errores::kPermisoDenegado},
      {EPERM, existe, errores::kPermisoDenegado},
      {EROFS, existe, errores::kPermisoDenegado},
      {ENOSPC, existe, errores::kDiscoLleno},
      {EDQUOT, existe, errores::kDiscoLleno},
      {EIO, existe, errores::kErrorES},
      {ENAMETOOLONG, existe, errores::kNombreArchivoIncorrecto},
      {EISDIR, existe, errores::kAccesoRuta},
      {EBUSY, existe, errores::kAccesoRuta},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(strerror(c.codigo)) + " " + c.anfitrion.toStdString());
    // The Windows path is what the description quotes, while the host path serves to tell a
    // missing file from a missing folder.
    const Fallo f = rutas::FalloPosix(c.codigo, QStringLiteral("C:\\ZEFI\\a.txt"), c.anfitrion);
    EXPECT_EQ(f.numero, c.numero);
    EXPECT_EQ(f.descripcion, errores::Descripcion(c.numero) + QStringLiteral(": C:\\ZEFI\\a.txt"));
  }
}

}  // namespace
}  // namespace zefi
