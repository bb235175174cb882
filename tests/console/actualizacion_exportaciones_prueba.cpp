// The start-up and the update run with the real registry reader and writer,
// from the key as regedit exports it on 32-bit Windows ("SOFTWARE\ZEFI") and
// on 64-bit Windows ("SOFTWARE\WOW6432Node\ZEFI", where the 32-bit system
// keeps it there), in Unicode (version 5.00, UTF-16LE) and in ANSI
// (REGEDIT4, Windows-1252). The rest of the world is Mundo's fakes.
#include <gtest/gtest.h>

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include "console/actualizacion.h"
#include "fakes/mundo.h"
#include "settings/fabricas.h"

namespace zefi {
namespace {

using pruebas::Mundo;

QByteArray Codifica(bool utf16, const QString& t) {
  if (!utf16) return QStringEncoder("windows-1252").encode(t);
  QByteArray b("\xFF\xFE");
  for (QChar ch : t) b.append(char(ch.unicode() & 0xFF)).append(char(ch.unicode() >> 8));
  return b;
}

// The values of Mundo's records, and a non-ASCII one that
// only reads right in the file's own encoding.
const QString kValores = QStringLiteral(
    "\"PathEjecutables\"=\"C:\\\\Zefi\\\\Ejecutables\\\\\"\r\n"
    "\"DatosServerDos\"=\"SERVIDOR|sa|cifrado(x)|Vudodiziz\"\r\n"
    "\"DatosServerUno\"=\"SERVIDOR|sa|cifrado(x)|ZEFICT\"\r\n"
    "\"Descripci\u00f3n\"=\"Configuraci\u00f3n del a\u00f1o\"\r\n");
// What an older 32-bit installation left behind: read, it would fail the
// machine check.
const QString kValoresViejos = QStringLiteral(
    "\"PathEjecutables\"=\"D:\\\\Viejo\\\\\"\r\n"
    "\"DatosServerDos\"=\"OTRO|sa|cifrado(x)|BaseVieja\"\r\n");

TEST(Exportaciones, LaMismaCorridaDesdeCadaFormaDeExportarLaClave) {
  // "@@" marks where the stamp goes: in the key the values came from.
  struct Caso {
    const char* nombre;
    QString claves;
  } casos[] = {
      {"Windows de 32 bits",
       QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZEFI]\r\n") + kValores + "@@\r\n"},
      {"Windows de 64 bits",
       QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\ZEFI]\r\n") + kValores + "@@\r\n"},
      {"las dos claves, la de 32 bits primero",
       QStringLiteral("[HKEY_LOCAL_MACHINE\\Software\\ZEFI]\r\n") + kValoresViejos +
           "\r\n[HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\ZEFI]\r\n" + kValores + "@@\r\n"},
      {"las dos claves, la de 64 bits primero",
       QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\ZEFI]\r\n") + kValores +
           "@@\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZEFI]\r\n" + kValoresViejos + "\r\n"},
  };
  for (const Caso& caso : casos) {
    for (const bool utf16 : {true, false}) {
      SCOPED_TRACE(std::string(caso.nombre) + (utf16 ? ", UTF-16" : ", REGEDIT4 Windows-1252"));
      QTemporaryDir dir;
      ASSERT_TRUE(dir.isValid());
      const QString ruta = dir.filePath(QStringLiteral("zefi.reg"));
      const QString texto =
          (utf16 ? QStringLiteral("Windows Registry Editor Version 5.00") : QStringLiteral("REGEDIT4")) +
          QStringLiteral("\r\n\r\n") + caso.claves;
      QString antes = texto;
      antes.remove(QStringLiteral("@@"));
      {
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Codifica(utf16, antes));
      }

      Mundo t;
      t.ListoParaArrancar();
      t.catalogo.Registra(clases::kLectorRegistro, [ruta] { return CreaLectorRegistroReg(ruta); });
      t.catalogo.Registra(clases::kEscritorRegistro, [ruta] { return CreaEscritorRegistroReg(ruta); });
      ASSERT_EQ(Carga(t.c), ResultadoCarga::Lista);
      EXPECT_EQ(t.c.CarpetaScripts, QStringLiteral("C:\\"));
      IniciarPulsado(t.c);

      EXPECT_TRUE(t.escena->llamadasServidor.contains(QStringLiteral("Connect SERVIDOR|sa|x")))
          << t.escena->llamadasServidor.join(u'\n').toStdString();
      const QStringList ejecutados = t.escena->Ejecutados();
      ASSERT_FALSE(ejecutados.isEmpty());
      EXPECT_TRUE(ejecutados.first().startsWith(Mundo::kBaseDos + u'|'));
      EXPECT_TRUE(ejecutados.last().startsWith(Mundo::kBaseUno + u'|'));
      ASSERT_EQ(t.pantalla.mensajes.size(), 1u);
      EXPECT_EQ(t.pantalla.mensajes[0].texto, QStringLiteral("Se actualiz\u00f3 la base de datos"));
      EXPECT_EQ(t.c.CarpetaLog, Mundo::kCarpetaLog);
      EXPECT_FALSE(t.c.HayError);
      EXPECT_EQ(t.entorno.Archivos().filter(QStringLiteral("errLog")), QStringList());

      QString despues = texto;
      despues.replace(QStringLiteral("@@"), QStringLiteral("\"FechaEncript\"=\"cifrado(08/10/2013)\"\r\n"));
      QFile f(ruta);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      EXPECT_EQ(f.readAll(), Codifica(utf16, despues));
    }
  }
}

}  // namespace
}  // namespace zefi
