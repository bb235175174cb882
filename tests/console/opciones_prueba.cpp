// The administrator's command line: which start each one gives, and what
// is refused with its one line.
#include "console/opciones.h"

#include <gtest/gtest.h>

#include <vector>

namespace zefi {
namespace {

// Feeds rows of arguments to LeeOpciones and compares the mode, error text and format that come
// back, then looks for required words in the help and version texts. Each row gives its mode and
// its error line; the expected format is worked out in the loop from the row's arguments and the
// mode returned.
struct Caso {
  QStringList argumentos;  // after the program's name
  Modo modo;
  const char* error;  // for Modo::Error
};

TEST(Opciones, CadaLineaDeOrdenesDaSuModo) {
  // The mixed rows fix the precedence: --help or --version wins over a start, in either order, yet
  // a bad option beats --help. In "-hx" the letters are read one by one, so h passes and the error
  // names -x.
  const std::vector<Caso> casos = {
      {{}, Modo::Ventana, ""},
      {{"--help"}, Modo::Ayuda, ""},
      {{"-h"}, Modo::Ayuda, ""},
      {{"--version"}, Modo::Version, ""},
      {{"--revisar"}, Modo::Revisar, ""},
      {{"--desatendido"}, Modo::Desatendido, ""},
      {{"--revisar", "--help"}, Modo::Ayuda, ""},
      {{"--version", "--desatendido"}, Modo::Version, ""},
      {{"--revisar", "--revisar"}, Modo::Revisar, ""},
      {{"--revisar", "--desatendido"}, Modo::Error, "--revisar y --desatendido no van juntas"},
      {{"--bogus"}, Modo::Error, "opci\u00f3n desconocida: --bogus"},
      {{"-x"}, Modo::Error, "opci\u00f3n desconocida: -x"},
      {{"--revisar=si"}, Modo::Error, "la opci\u00f3n no lleva valor: --revisar=si"},
      {{"-hx"}, Modo::Error, "opci\u00f3n desconocida: -x"},
      {{"--help", "--bogus"}, Modo::Error, "opci\u00f3n desconocida: --bogus"},
      {{"sobrante"}, Modo::Error, "argumento de m\u00e1s: sobrante"},
      {{"--desatendido", "C:\\ruta con blancos"}, Modo::Error, "argumento de m\u00e1s: C:\\ruta con blancos"},
      {{"--", "--revisar"}, Modo::Error, "argumento de m\u00e1s: --revisar"},
      {{"/?"}, Modo::Error, "argumento de m\u00e1s: /?"},  // the Windows host turns it into --help first
      {{"--revisar", "--formato=json"}, Modo::Revisar, ""},
      {{"--formato=texto", "--desatendido"}, Modo::Desatendido, ""},
      {{"--help", "--formato=json"}, Modo::Ayuda, ""},
      {{"--formato=json"}, Modo::Error, "--formato va con --revisar o --desatendido"},
      {{"--desatendido", "--formato=xml"}, Modo::Error, "--formato no admite xml: --formato=texto o --formato=json"},
      {{"--revisar", "--formato"}, Modo::Error, "a --formato le falta su valor: --formato=texto o --formato=json"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.argumentos.join(u' ').toStdString());
    // LeeOpciones takes the program's name as the first element, so it is put before the row's
    // arguments.
    const Opciones o = LeeOpciones(QStringList{QStringLiteral("ActualizaZEFI2_9_6_1")} + caso.argumentos);
    EXPECT_EQ(o.modo, caso.modo);
    EXPECT_EQ(o.error, QString::fromUtf8(caso.error));
    // JSON is expected only when a check or unattended start was really chosen: "--help
    // --formato=json" gives Modo::Ayuda and keeps Formato::Texto, as does the refused
    // "--formato=json" on its own.
    const bool json = caso.argumentos.contains(QStringLiteral("--formato=json")) &&
                      (o.modo == Modo::Revisar || o.modo == Modo::Desatendido);
    EXPECT_EQ(o.formato, json ? Formato::Json : Formato::Texto);
  }
}

TEST(Opciones, LaAyudaNombraCadaOpcionYCadaSalida) {
  const QString ayuda = TextoAyuda();
  for (const char* texto :
       {"--revisar", "--desatendido", "--formato=json", "--help", "--version", "  0 ", "  1 ", "  2 ", "  3 ", "  4 ", "  64 ",
        "  75 ", "143 SIGTERM", "errLogFileBDAct2_9_6_1", "ZEFI_REGISTRO", "ZEFI_DOSDEVICES", "ZEFI_TIEMPO_LOGIN",
        "ZEFI_CODIGO_PAGINA ", "ZEFI_CODIGO_PAGINA_CMD"})
    EXPECT_TRUE(ayuda.contains(QLatin1String(texto))) << texto;
  EXPECT_TRUE(TextoVersion().startsWith(QStringLiteral("ActualizaZEFI2_9_6_1 2.9.6.1\nConstruido con Qt ")));
}

}  // namespace
}  // namespace zefi
