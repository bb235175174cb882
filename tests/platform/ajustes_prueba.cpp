// Settings read from the environment and judged before anything is done:
// values that name nothing, login timeouts that are no number of seconds,
// and how a refused value is echoed.
#include "platform/ajustes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <vector>

#include "fakes/variable_temporal.h"
#include "platform/errores.h"

namespace zefi {
namespace {

using pruebas::VariableTemporal;

const char* const kAjustes[] = {"ZEFI_REGISTRO",      "ZEFI_DOSDEVICES",    "ZEFI_ODBC",
                                "ZEFI_TIEMPO_LOGIN",  "ZEFI_PLAZO_PARADA",  "ZEFI_INTERPRETE",
                                "ZEFI_CODIGO_PAGINA", "ZEFI_CODIGO_PAGINA_CMD"};

// A good installation's settings: a registry file and a drive folder whose
// c: is a link to drive C:'s folder. Every other setting unset.
class AjustesTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(raiz_.isValid());
    for (const char* nombre : kAjustes) {
      if (const char* antes = std::getenv(nombre)) antes_.push_back({nombre, antes});
      ::unsetenv(nombre);
    }
    QDir().mkpath(Ruta("c"));
    QDir().mkpath(Ruta("unidades"));
    ASSERT_TRUE(QFile::link(Ruta("c"), Ruta("unidades/c:")));
    QFile reg(Ruta("zefi.reg"));
    ASSERT_TRUE(reg.open(QIODevice::WriteOnly));
    reg.write("Windows Registry Editor Version 5.00\r\n");
    reg.close();
    Pon("ZEFI_REGISTRO", Ruta("zefi.reg"));
    Pon("ZEFI_DOSDEVICES", Ruta("unidades"));
  }
  void TearDown() override {
    for (const char* nombre : kAjustes) ::unsetenv(nombre);
    for (const auto& [nombre, valor] : antes_) ::setenv(nombre, valor.constData(), 1);
  }

  QString Ruta(const QString& nombre) const { return raiz_.path() + u'/' + nombre; }
  static void Pon(const char* nombre, const QByteArray& valor) { ::setenv(nombre, valor.constData(), 1); }
  static void Pon(const char* nombre, const QString& valor) { Pon(nombre, QFile::encodeName(valor)); }

  // "" when the settings are good, else the refusal's detail (after the
  // number's own description).
  static QString Rechazo() {
    const Estado e = Ajustes::DelEntorno().Valida();
    if (e) return {};
    EXPECT_EQ(e.fallo().numero, errores::kArgumentoNoValido);
    const QString inicio = errores::Descripcion(errores::kArgumentoNoValido) + QStringLiteral(": ");
    EXPECT_TRUE(e.fallo().descripcion.startsWith(inicio)) << e.fallo().descripcion.toStdString();
    return e.fallo().descripcion.mid(inicio.size());
  }

  QTemporaryDir raiz_;
  std::vector<std::pair<const char*, QByteArray>> antes_;
};

TEST_F(AjustesTest, UnaInstalacionBuenaPasa) {
  EXPECT_EQ(Rechazo(), QString());
  EXPECT_EQ(Ajustes::DelEntorno().segundosLogin, 30);
}

// The login's timeout and the stop's deadline: the same rule.
TEST_F(AjustesTest, ElTiempoDeLoginEsUnNumeroEnteroDeSegundosDe1a3600) {
  struct {
    QByteArray valor;
    int segundos;  // 0: refused
  } casos[] = {
      {"1", 1},   {"45", 45}, {"3600", 3600},  {"0030", 30},          {"abc", 0}, {"3s", 0}, {"-5", 0},
      {"0", 0},   {"000", 0}, {"3601", 0},     {"99999999999999", 0}, {"+5", 0},  {" 5", 0}, {"5 ", 0},
      {"5.0", 0}, {"1e3", 0}, {"\xd9\xa3", 0},  // an Arabic-Indic three
  };
  for (const char* nombre : {"ZEFI_TIEMPO_LOGIN", "ZEFI_PLAZO_PARADA"}) {
    for (const auto& c : casos) {
      SCOPED_TRACE(std::string(nombre) + '=' + c.valor.toStdString());
      Pon(nombre, c.valor);
      const Ajustes a = Ajustes::DelEntorno();
      if (c.segundos) {
        EXPECT_EQ(Rechazo(), QString());
        EXPECT_EQ(nombre == std::string("ZEFI_TIEMPO_LOGIN") ? a.segundosLogin : a.segundosParada, c.segundos);
      } else {
        EXPECT_EQ(Rechazo(), QString::fromLatin1(nombre) + QStringLiteral("=\"") + QString::fromUtf8(c.valor) +
                                 QStringLiteral("\" no es un n\u00famero entero de segundos de 1 a 3600"));
      }
    }
    Pon(nombre, QByteArray(""));
  }
  EXPECT_EQ(Ajustes::DelEntorno().segundosParada, 30);
  // An empty variable counts as not given, as for every setting.
  Pon("ZEFI_TIEMPO_LOGIN", QByteArray(""));
  EXPECT_EQ(Rechazo(), QString());
  EXPECT_EQ(Ajustes::DelEntorno().segundosLogin, 30);
  // Set in the settings themselves, the number is judged too.
  Ajustes a;
  a.interprete = {QStringLiteral("/bin/sh")};
  a.segundosLogin = 0;
  EXPECT_FALSE(a.Valida().ok());
}

// Without its drive C: every script file would count as missing, and the
// embedded update would run on both databases.
TEST_F(AjustesTest, LaCarpetaDeUnidadesDebeTenerLaUnidadC) {
  QDir().mkpath(Ruta("solo-d/d:"));
  QDir().mkpath(Ruta("mayuscula/C:"));
  QDir().mkpath(Ruta("rota"));
  ASSERT_TRUE(QFile::link(Ruta("no-esta"), Ruta("rota/c:")));
  QDir().mkpath(Ruta("archivo-c"));
  QFile(Ruta("archivo-c/c:")).open(QIODevice::WriteOnly);
  QFile(Ruta("un-archivo")).open(QIODevice::WriteOnly);
  QDir().mkpath(Ruta("cerrada/c:"));
  ASSERT_EQ(::chmod(QFile::encodeName(Ruta("cerrada/c:")).constData(), 0600), 0);
  const QString sinC = QStringLiteral(
      "no tiene la unidad C: (una entrada c: que sea la carpeta de la unidad o un enlace a ella)");
  struct {
    QString carpeta;
    QString porque;  // empty: accepted
  } casos[] = {
      {Ruta("unidades"), {}},
      {Ruta("mayuscula"), {}},
      {Ruta("no-esta"), QStringLiteral("no existe")},
      {Ruta("no-esta/mas"), QStringLiteral("no existe")},
      {Ruta("un-archivo"), QStringLiteral("no es una carpeta")},
      {Ruta("un-archivo/x"), QStringLiteral("no existe")},
      {Ruta("solo-d"), sinC},
      {Ruta("rota"), sinC},
      {Ruta("archivo-c"), sinC},
      {Ruta("cerrada"),
       QStringLiteral("tiene la unidad C:, pero no se puede entrar en ella: Permiso denegado")},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.carpeta.toStdString());
    Pon("ZEFI_DOSDEVICES", c.carpeta);
    if (c.porque.isEmpty()) {
      EXPECT_EQ(Rechazo(), QString());
    } else if (::geteuid() != 0 || !c.carpeta.endsWith(QStringLiteral("cerrada"))) {  // root enters anyway
      EXPECT_EQ(Rechazo(),
                QStringLiteral("ZEFI_DOSDEVICES=\"") + c.carpeta + QStringLiteral("\" ") + c.porque);
    }
  }
  ::chmod(QFile::encodeName(Ruta("cerrada/c:")).constData(), 0700);
}

// The file stands in for the whole hive: a path where nothing is names no
// registry. A file that exists but lacks the key is a failure of the run.
TEST_F(AjustesTest, ElArchivoDeRegistroDebeExistir) {
  QDir().mkpath(Ruta("carpeta.reg"));
  ASSERT_TRUE(QFile::link(Ruta("no-esta.reg"), Ruta("roto.reg")));
  ASSERT_TRUE(QFile::link(Ruta("zefi.reg"), Ruta("enlace.reg")));
  QFile(Ruta("vacio.reg")).open(QIODevice::WriteOnly);
  struct {
    QString archivo;
    QString porque;
  } casos[] = {
      {Ruta("zefi.reg"), {}},
      {Ruta("enlace.reg"), {}},
      {Ruta("vacio.reg"), {}},
      {Ruta("no-esta.reg"), QStringLiteral("no existe")},
      {Ruta("no-esta/zefi.reg"), QStringLiteral("no existe")},
      {Ruta("zefi.reg/zefi.reg"), QStringLiteral("no existe")},
      {Ruta("roto.reg"), QStringLiteral("no existe")},
      {Ruta("carpeta.reg"), QStringLiteral("no es un archivo")},
      {QStringLiteral("/dev/null"), QStringLiteral("no es un archivo")},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.archivo.toStdString());
    Pon("ZEFI_REGISTRO", c.archivo);
    EXPECT_EQ(Rechazo(), c.porque.isEmpty() ? QString()
                                            : QStringLiteral("ZEFI_REGISTRO=\"") + c.archivo +
                                                  QStringLiteral("\" ") + c.porque);
  }
  // The default path, when nothing is there, is said to be the default.
  ::unsetenv("ZEFI_REGISTRO");
  if (!QFile::exists(QStringLiteral("/etc/zefi/zefi.reg"))) {
    EXPECT_EQ(Rechazo(), QStringLiteral("ZEFI_REGISTRO=\"/etc/zefi/zefi.reg\" (por omisi\u00f3n) no existe"));
  }
}

// The refusal is one line, whatever the value holds, and it judges the
// value's bytes: a name that is not UTF-8 would reach the file system as
// another name.
TEST_F(AjustesTest, ElValorRechazadoSeMuestraEnUnaLinea) {
  Pon("ZEFI_CODIGO_PAGINA", QByteArray("IBM037\nZEFI_X=1\x1b[2J"));
  EXPECT_EQ(Rechazo(),
            QStringLiteral("ZEFI_CODIGO_PAGINA=\"IBM037\\nZEFI_X=1\\x1b[2J\" no es una p\u00e1gina de "
                           "c\u00f3digos admitida: UTF-8, o una de un byte en la que cada byte ASCII es "
                           "su car\u00e1cter"));
  ::unsetenv("ZEFI_CODIGO_PAGINA");

  // A registry file whose name is Windows-1252: it exists under its bytes.
  const QByteArray nombre = QFile::encodeName(raiz_.path()) + "/Compa\xf1ia.reg";
  QFile f(QString::fromLocal8Bit(nombre));  // not that file: Qt's text lost the byte
  ASSERT_EQ(::close(::open(nombre.constData(), O_CREAT | O_WRONLY, 0644)), 0);
  Pon("ZEFI_REGISTRO", nombre);
  EXPECT_EQ(Rechazo(), QStringLiteral("ZEFI_REGISTRO=\"") + raiz_.path() +
                           QStringLiteral("/Compa\\xf1ia.reg\" no es texto UTF-8"));
  EXPECT_FALSE(f.exists());
  ::unsetenv("ZEFI_REGISTRO");
  Pon("ZEFI_REGISTRO", Ruta("zefi.reg"));
  Pon("ZEFI_INTERPRETE", QByteArray("/opt/\xff/cmd /c"));
  EXPECT_EQ(Rechazo(), QStringLiteral("ZEFI_INTERPRETE=\"/opt/\\xff/cmd /c\" no es texto UTF-8"));
}

}  // namespace
}  // namespace zefi
