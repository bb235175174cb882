// The driver named by a connection string template.
#include "platform/controlador_odbc.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zefi
