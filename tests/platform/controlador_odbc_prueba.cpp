// The driver named by a connection string template, and its load ahead of
// the login.
#include "platform/controlador_odbc.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#ifndef _WIN32
#include <link.h>

#include <cstdlib>
#include <cstring>
#endif

namespace zefi {
namespace {

TEST(ControladorOdbc, NombreDelTexto) {
  const struct {
    const char* plantilla;
    const char* nombre;
  } casos[] = {
      {"DRIVER={FreeTDS};SERVER={servidor};UID={usuario};PWD={clave}", "FreeTDS"},
      {"SERVER=x;driver = {ODBC Driver 18 for SQL Server} ;UID=a", "ODBC Driver 18 for SQL Server"},
      {"Driver=/opt/x/libtdsodbc.so;SERVER=x", "/opt/x/libtdsodbc.so"},
      {"DRIVER={a;b};SERVER=x", "a;b"},
      {"SERVER=x;UID=a", ""},
      {"XDRIVER=foo;SERVER=x", ""},
      // A braced value is one value, whatever it holds.
      {"SERVER={x;DRIVER=y};DRIVER={FreeTDS}", "FreeTDS"},
      {"PWD={a=b;c};Driver=SQL Server", "SQL Server"},
      {"DRIVER=;SERVER=x", ""},
      {"", ""},
  };
  for (const auto& c : casos)
    EXPECT_EQ(controlador_odbc::Nombre(QString::fromUtf8(c.plantilla)), QString::fromUtf8(c.nombre))
        << c.plantilla;
}

#ifndef _WIN32
bool Cargada(const char* archivo) {
  struct Busca {
    const char* archivo;
    bool hallada = false;
  } busca{archivo};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* datos) {
        auto* b = static_cast<Busca*>(datos);
        const char* nombre = info->dlpi_name != nullptr ? std::strrchr(info->dlpi_name, '/') : nullptr;
        if (nombre != nullptr && std::strcmp(nombre + 1, b->archivo) == 0) b->hallada = true;
        return 0;
      },
      &busca);
  return busca.hallada;
}

// As the driver manager finds it: a name in odbcinst.ini whose library is a
// bare file name in the driver manager's drivers' folder.
TEST(ControladorOdbc, AdelantaCargaElControladorDeOdbcinst) {
  ASSERT_FALSE(Cargada("libtdsodbc.so"));
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFile ini(dir.filePath(QStringLiteral("odbcinst.ini")));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("[Prueba]\nDriver=libtdsodbc.so\n");
  ini.close();
  ::setenv("ODBCSYSINI", QFile::encodeName(dir.path()).constData(), 1);
  ::setenv("ODBCINSTINI", "odbcinst.ini", 1);

  // A driver that is not there, and a template naming none: nothing.
  controlador_odbc::Adelanta(QStringLiteral("DRIVER={Ninguno};SERVER=x"));
  controlador_odbc::Espera();
  controlador_odbc::Adelanta(QStringLiteral("SERVER=x"));
  controlador_odbc::Espera();
  EXPECT_FALSE(Cargada("libtdsodbc.so"));

  controlador_odbc::Adelanta(QStringLiteral("DRIVER={Prueba};SERVER={servidor};UID={usuario};PWD={clave}"));
  controlador_odbc::Espera();
  EXPECT_TRUE(Cargada("libtdsodbc.so"));
}
#endif

}  // namespace
}  // namespace zefi
