// The .reg file behind the registry reader and writer: every accepted
// encoding, the escapes, and that a write changes only the value it stores.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <ostream>
#include <tuple>

#include "fakes/otro_usuario.h"
#include "platform/errores.h"
#include "settings/fabricas.h"
#include "settings/registro_reg.h"

namespace zefi {
namespace {

// The forms the bytes of a .reg file take in these tests. Utf8 and W1252 carry no mark, so there
// the reader has only the bytes themselves and the header line to go by.
enum class Cod { Utf16Bom, Utf8, Utf8Bom, W1252 };

QByteArray Codifica(Cod c, const QString& t) {
  switch (c) {
    case Cod::Utf16Bom: {
      QByteArray b("\xFF\xFE");
      // UTF-16 little endian, low byte first: U+00F1 becomes F1 00. Working on QChar units keeps a
      // surrogate pair as two units, as UTF-16 wants.
      for (QChar ch : t) b.append(char(ch.unicode() & 0xFF)).append(char(ch.unicode() >> 8));
      return b;
    }
    case Cod::Utf8:
      return t.toUtf8();
    case Cod::Utf8Bom:
      return QByteArray("\xEF\xBB\xBF") + t.toUtf8();
    case Cod::W1252:
      return QStringEncoder("windows-1252").encode(t);
  }
  return {};
}

// Gives each test a temporary folder with one .reg path in it. Pon and Bytes go to the file
// directly, past the code under test, so expectations rest on the exact bytes; Lee and Escribe go
// through a reader or writer made anew for each call.
class ArchivoReg : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // Only the path is set here. The file does not exist until Pon or a write makes it, which the
    // test for a missing file depends on.
    ruta_ = dir_.filePath(QStringLiteral("zefi.reg"));
  }
  // Opening for writing empties an existing file but keeps its owner, mode and ACL, so a test that
  // loops over cases must set these again. The ASSERT leaves only this function, not the test that
  // called it.
  void Pon(const QByteArray& b) {
    QFile f(ruta_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(b);
  }
  // A file that cannot be opened gives an empty array, the same as an empty file.
  QByteArray Bytes() const {
    QFile f(ruta_);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // Takes the value name first because it is what varies most between calls, while GetRegValue
  // wants the key before the name. The default hive is the number of HKEY_LOCAL_MACHINE, in Visual
  // Basic's hexadecimal form.
  Resultado<QString> Lee(QString nombre, QString clave = QStringLiteral("Software\\ZEFI"),
                         const QString& hive = QStringLiteral("&H80000002")) {
    return CreaLectorRegistroReg(ruta_)->GetRegValue(hive, clave, nombre);
  }
  Estado Escribe(QString seccion, QString nombre, QString valor) {
    return CreaEscritorRegistroReg(ruta_)->WriteRegistry(seccion, nombre, valor);
  }
  // For reads that must succeed. After a failure it returns a text no fixture holds, so a
  // comparison with an empty string, which stands for a missing value, cannot pass by accident.
  QString LeeOk(const QString& nombre) {
    Resultado<QString> r = Lee(nombre);
    EXPECT_TRUE(r.ok()) << nombre.toStdString() << ": "
                        << (r.ok() ? "" : r.fallo().descripcion.toStdString());
    return r.ok() ? r.valor() : QStringLiteral("<fallo>");
  }

  QTemporaryDir dir_;
  QString ruta_;
};

// The value of "DatosServerDos" in the fixture once its escapes are undone. The spaces at both
// ends and the empty field between the bars must come back untouched.
const QString kRegistro = QStringLiteral(" SRV\\INST |sa||3xYz-_|ZEFICT ");

struct CasoCodificacion {
  const char* nombre;
  Cod cod;
  // The header also fixes how hex(2) data is read: two bytes for each character under version
  // 5.00, one byte under REGEDIT4.
  const char* cabecera;
  const char* expandible;  // "C:\Z" as hex(2) data in that header's form
  const char* fin;
};

// GoogleTest finds this by its name and argument type and uses it to show the parameter by its
// case name instead of a dump of its bytes.
void PrintTo(const CasoCodificacion& c, std::ostream* os) { *os << c.nombre; }

// Runs each test once for each form of the file. Every expected result comes from the same Texto
// with one line more, put through the same Codifica, so a byte changed anywhere else in the file
// makes the comparison fail.
class Codificaciones : public ArchivoReg, public ::testing::WithParamInterface<CasoCodificacion> {
 protected:
  // The lines of the fixture, with the value line `extra` after line `trasLinea`.
  QString Texto(const QString& extra = {}, int trasLinea = -1) const {
    const CasoCodificacion& c = GetParam();
    QStringList l = {QString::fromLatin1(c.cabecera),
                     QString(),
                     QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZEFI]"),
                     QStringLiteral("\"PathEjecutables\"=\"C:\\\\Archivos de programa\\\\ZEFI\\\\\""),
                     QStringLiteral("\"DatosServerDos\"=\" SRV\\\\INST |sa||3xYz-_|ZEFICT \""),
                     QStringLiteral("\"Descripci\u00f3n\"=\"Configuraci\u00f3n \\\"a\u00f1o\\\" \u20ac\""),
                     QStringLiteral("\"Numero\"=dword:00000010"),
                     QStringLiteral("\"Binario\"=hex:01,02"),
                     QStringLiteral("\"Expandible\"=hex(2):") + QString::fromLatin1(c.expandible),
                     QString(),
                     QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Otra]"),
                     QStringLiteral("\"PathEjecutables\"=\"no es este\""),
                     QString()};
    // With trasLinea 8 the new line becomes item 9, after the last value of the ZEFI section and
    // before the blank line that closes it.
    if (trasLinea >= 0) l.insert(trasLinea + 1, extra);
    return l.join(QString::fromLatin1(c.fin));
  }
};

TEST_P(Codificaciones, LeeCadenasTalCualYSaltaOtrosTipos) {
  Pon(Codifica(GetParam().cod, Texto()));
  EXPECT_EQ(LeeOk(QStringLiteral("PathEjecutables")), QStringLiteral("C:\\Archivos de programa\\ZEFI\\"));
  EXPECT_EQ(LeeOk(QStringLiteral("DatosServerDos")), kRegistro);
  EXPECT_EQ(LeeOk(QStringLiteral("DESCRIPCI\u00d3N")),
            QStringLiteral("Configuraci\u00f3n \"a\u00f1o\" \u20ac"));
  EXPECT_EQ(LeeOk(QStringLiteral("Expandible")), QStringLiteral("C:\\Z"));
  // A dword or plain binary value is present but is not a string: the read succeeds and gives an
  // empty text, just as for a name that does not exist.
  EXPECT_EQ(LeeOk(QStringLiteral("Numero")), QString());
  EXPECT_EQ(LeeOk(QStringLiteral("Binario")), QString());
  EXPECT_EQ(LeeOk(QStringLiteral("NoExiste")), QString());
}

// A new value goes after the last one of its section, ahead of the blank line, and not at the end
// of the file, where it would fall under the other key. Backslash and quote are escaped on the way
// in, while the bar and the trailing space stay as they are.
TEST_P(Codificaciones, EscribirAgregaUnaLineaYNoTocaLoDemas) {
  const Cod cod = GetParam().cod;
  Pon(Codifica(cod, Texto()));
  const QString valor = QStringLiteral("a\\b\"c| d ");
  ASSERT_TRUE(Escribe(QStringLiteral("ZEFI"), QStringLiteral("FechaEncript"), valor).ok());
  EXPECT_EQ(Bytes(), Codifica(cod, Texto(QStringLiteral("\"FechaEncript\"=\"a\\\\b\\\"c| d \""), 8)));
  EXPECT_EQ(LeeOk(QStringLiteral("FechaEncript")), valor);

  // A second write replaces the value in place, after its "=".
  ASSERT_TRUE(Escribe(QStringLiteral("ZEFI"), QStringLiteral("fechaencript"), QStringLiteral("otro")).ok());
  // The name was given in small letters, yet the line keeps the spelling already in the file; only
  // what follows the "=" changes.
  EXPECT_EQ(Bytes(), Codifica(cod, Texto(QStringLiteral("\"FechaEncript\"=\"otro\""), 8)));
}

// The old value runs over two physical lines, joined by a backslash at the end of the first. Both
// have to go: replacing only the first would leave "42,00,00,00" behind as a line of its own. The
// value sits in the middle of the section, so the test also shows that it keeps its place.
TEST_P(Codificaciones, ReemplazaUnValorDeVariasLineas) {
  const Cod cod = GetParam().cod;
  const QString varias = QStringLiteral("\"FechaEncript\"=hex(2):41,00,\\") +
                         QString::fromLatin1(GetParam().fin) + QStringLiteral("  42,00,00,00");
  Pon(Codifica(cod, Texto(varias, 4)));
  ASSERT_TRUE(Escribe(QStringLiteral("ZEFI"), QStringLiteral("FechaEncript"), QStringLiteral("xyz")).ok());
  EXPECT_EQ(Bytes(), Codifica(cod, Texto(QStringLiteral("\"FechaEncript\"=\"xyz\""), 4)));
}

// Between them the cases use each Cod once, both headers and both line ends, and Utf8SinBom also
// splits its hex data over two lines. The last argument turns nombre into part of the test's name,
// so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Reg, Codificaciones,
    ::testing::Values(CasoCodificacion{"Utf16ConBom", Cod::Utf16Bom, "Windows Registry Editor Version 5.00",
                                       "43,00,3a,00,5c,00,5a,00,00,00", "\r\n"},
                      CasoCodificacion{"Utf8SinBom", Cod::Utf8, "Windows Registry Editor Version 5.00",
                                       "43,00,3a,00,5c,00,\\\r\n  5a,00,00,00", "\r\n"},
                      CasoCodificacion{"Utf8ConBomYLf", Cod::Utf8Bom, "Windows Registry Editor Version 5.00",
                                       "43,00,3a,00,5c,00,5a,00,00,00", "\n"},
                      CasoCodificacion{"Windows1252", Cod::W1252, "REGEDIT4", "43,3a,5c,5a,00", "\r\n"}),
    [](const auto& i) { return std::string(i.param.nombre); });

TEST_F(ArchivoReg, NombresSinMayusculasUltimaAparicionYBorrados) {
  Pon(
      QByteArrayLiteral("Windows Registry Editor Version 5.00\r\n"
                        "; comentario \"Uno\"=\"x\"\r\n"
                        "[hkey_local_machine\\software\\zefi]\r\n"
                        "\"UNO\"=\"primero\"\r\n"
                        "\"Dos\"=\"dos\"\r\n"
                        "\"Tres\"=\"tres\"\r\n"
                        "[HKEY_LOCAL_MACHINE\\Software\\ZEFI\\Sub]\r\n"
                        "\"Uno\"=\"de la subclave\"\r\n"
                        "[HKEY_LOCAL_MACHINE\\Software\\ZEFI]\r\n"
                        "\"uno\"=\"segundo\"\r\n"
                        "\"Dos\"=-\r\n"
                        "[-HKEY_LOCAL_MACHINE\\Software\\Borrada]\r\n"
                        "[-HKEY_LOCAL_MACHINE\\Software\\Otra]\r\n"
                        "[HKEY_LOCAL_MACHINE\\Software\\Otra]\r\n"
                        "\"Cuatro\"=\"nuevo\"\r\n"));
  // Four lines name this value. The one in the comment and the one under the Sub subkey do not
  // count, and of the two under the key itself, in sections that differ in case, the later one
  // wins.
  EXPECT_EQ(LeeOk(QStringLiteral("Uno")), QStringLiteral("segundo"));
  // The "-" in the second section deletes the value set in the first, while "Tres", which the
  // second section does not mention, keeps its value.
  EXPECT_EQ(LeeOk(QStringLiteral("Dos")), QString());
  EXPECT_EQ(LeeOk(QStringLiteral("Tres")), QStringLiteral("tres"));
  // The key was deleted earlier in the file and then opened again, so only what follows the
  // deletion counts.
  QString nombre = QStringLiteral("Cuatro"), clave = QStringLiteral("SOFTWARE\\OTRA");
  EXPECT_EQ(CreaLectorRegistroReg(ruta_)->GetRegValue(QStringLiteral("&H80000002"), clave, nombre).valor(),
            QStringLiteral("nuevo"));

  // Deleting the key, or one above it, drops what came before.
  Pon(
      QByteArrayLiteral("REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\ZEFI]\n\"Uno\"=\"x\"\n"
                        "[-HKEY_LOCAL_MACHINE\\Software]\n"));
  EXPECT_EQ(LeeOk(QStringLiteral("Uno")), QString());
}

// One reader object serves all the calls, so a value kept from an earlier read would show up here
// as "1" where "2" is due. Once the file is gone, the same reader must report that and not the
// last value it saw.
TEST_F(ArchivoReg, SeLeeDeNuevoEnCadaLlamada) {
  auto lector = CreaLectorRegistroReg(ruta_);
  QString clave = QStringLiteral("Software\\ZEFI"), nombre = QStringLiteral("V");
  Pon("REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\ZEFI]\r\n\"V\"=\"1\"\r\n");
  EXPECT_EQ(lector->GetRegValue(QStringLiteral("&H80000002"), clave, nombre).valor(), QStringLiteral("1"));
  Pon("REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\ZEFI]\r\n\"V\"=\"2\"\r\n");
  EXPECT_EQ(lector->GetRegValue(QStringLiteral("&H80000002"), clave, nombre).valor(), QStringLiteral("2"));
  QFile::remove(ruta_);
  EXPECT_EQ(lector->GetRegValue(QStringLiteral("&H80000002"), clave, nombre).fallo().numero,
            errores::kArchivoNoEncontrado);
}

// Each case must give an error and not an empty text, which would pass for a value that is not
// set. The file is judged as a whole: in the UTF-8 case the bad byte sits in a comment line, far
// from anything being read.
TEST_F(ArchivoReg, FallosDelLector) {
  struct Caso {
    const char* nombre;
    QByteArray contenido;
    // The name of the value to read, not its content.
    QString valor;
    QString hive;
    int32_t numero;
  } casos[] = {
      {"sin cabecera", "[HKEY_LOCAL_MACHINE\\Software\\ZEFI]\r\n\"V\"=\"1\"\r\n", "V", "&H80000002",
       errores::kErrorRegistro},
      {"archivo vacio", "", "V", "&H80000002", errores::kErrorRegistro},
      {"BOM UTF-8 y bytes que no lo son", "\xEF\xBB\xBFREGEDIT4\r\n; \xE9\r\n", "V", "&H80000002",
       errores::kErrorRegistro},
      {"otra rama", "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\ZEFI]\r\n\"V\"=\"1\"\r\n", "V", "&H80000001",
       errores::kErrorRegistro},
      {"cadena sin cerrar", "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\ZEFI]\r\n\"V\"=\"1|2\r\n", "V",
       "&H80000002", errores::kErrorRegistro},
      {"hex(2) impar",
       "Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\Software\\ZEFI]\r\n"
       "\"V\"=hex(2):41,00,42\r\n",
       "V", "&H80000002", errores::kErrorRegistro},
      {"UTF-16 con un byte suelto",
       Codifica(Cod::Utf16Bom,
                QStringLiteral("REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\ZEFI]\r\n\"V\"=\"1\"\r\n")) +
           "x",
       "V", "&H80000002", errores::kErrorRegistro},
  };
  // Two of the cases turn on counting bytes: the data 41,00,42 under the version 5.00 header is
  // one character and a half, and the stray "x" leaves a UTF-16 file with an odd length.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Pon(c.contenido);
    Resultado<QString> r = Lee(c.valor, QStringLiteral("Software\\ZEFI"), c.hive);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.fallo().numero, c.numero);
    EXPECT_FALSE(r.fallo().descripcion.isEmpty());
  }
  QFile::remove(ruta_);
  EXPECT_EQ(Lee(QStringLiteral("V")).fallo().numero, errores::kArchivoNoEncontrado);
}

TEST_F(ArchivoReg, EscribirAgregaLaSeccionQueFalta) {
  // No line end at the end of the file, LF line ends, 8-bit bytes that a
  // decode and encode of the whole file might not give back.
  const QByteArray antes =
      "Windows Registry Editor Version 5.00\n\n; "
      "\x81\x8d\x90\x9d\xe9\n[HKEY_LOCAL_MACHINE\\Software\\Otra]\n\"A\"=\"1\"";
  // Four of these bytes, 81, 8D, 90 and 9D, have no character assigned in Windows-1252, and the
  // run is not valid UTF-8 either. The file can only survive a write if its old bytes are copied
  // and not encoded again.
  Pon(antes);
  ASSERT_TRUE(Escribe(QStringLiteral("ZEFI"), QStringLiteral("FechaEncript"), QStringLiteral("v")).ok());
  // The first line feed ends the line left open, the second makes the blank line before the new
  // section. All the added line ends are LF, as in the rest of the file.
  EXPECT_EQ(Bytes(), antes + "\n\n[HKEY_LOCAL_MACHINE\\Software\\ZEFI]\n\"FechaEncript\"=\"v\"\n");

  // A section of the key that ends the file without a line end.
  const QByteArray sinFin = "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZEFI]";
  Pon(sinFin);
  ASSERT_TRUE(Escribe(QStringLiteral("ZEFI"), QStringLiteral("F"), QStringLiteral("v")).ok());
  // Here the section exists, so only the value is added. The line end goes before it and none
  // follows, so the file still ends without one.
  EXPECT_EQ(Bytes(), sinFin + "\r\n\"F\"=\"v\"");

  // After a deletion of the key, the value goes after it, not before.
  const QByteArray borrada =
      "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\ZEFI]\r\n\"F\"=\"viejo\"\r\n"
      "[-HKEY_LOCAL_MACHINE\\Software\\ZEFI]\r\n";
  Pon(borrada);
  ASSERT_TRUE(Escribe(QStringLiteral("ZEFI"), QStringLiteral("F"), QStringLiteral("nuevo")).ok());
  // If the value were put in the old section, the deletion further down would wipe it out and this
  // read would give an empty text.
  EXPECT_EQ(LeeOk(QStringLiteral("F")), QStringLiteral("nuevo"));
  EXPECT_TRUE(Bytes().startsWith(borrada));
}

// A hex value whose last line ends in "\" at the end of the file: a line
// right after it would read as more of its data.
TEST_F(ArchivoReg, EscribirTrasUnaContinuacionAlFinal) {
  // Each case gives the file before the write and exactly what must be added at its end. A blank
  // line ends the continued value, so a file that already closes its last line needs one line end
  // before the new value, and the UTF-16 case, which does not, needs two. That case also has
  // spaces after the backslash, which must still count as a continuation.
  struct Caso {
    const char* nombre;
    Cod cod;
    QString antes;
    QString agregado;
  } casos[] = {
      {"con fin de linea", Cod::Utf8,
       QStringLiteral("Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\Software\\ZEFI]\r\n"
                      "\"Otro\"=hex(2):41,00,\\\r\n"),
       QStringLiteral("\r\n\"FechaEncript\"=\"nuevo\"\r\n")},
      {"sin fin de linea, UTF-16", Cod::Utf16Bom,
       QStringLiteral("Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\Software\\ZEFI]\r\n"
                      "\"Otro\"=hex(2):41,00,  \\  "),
       QStringLiteral("\r\n\r\n\"FechaEncript\"=\"nuevo\"")},
      {"REGEDIT4 con LF", Cod::W1252,
       QStringLiteral("REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\ZEFI]\n\"Otro\"=hex(1):41,\\\n"),
       QStringLiteral("\n\"FechaEncript\"=\"nuevo\"\n")},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Pon(Codifica(c.cod, c.antes));
    // The unfinished hex value is readable before the write: 41,00 under version 5.00 and 41 under
    // REGEDIT4 both give "A".
    EXPECT_EQ(LeeOk(QStringLiteral("Otro")), QStringLiteral("A"));
    ASSERT_TRUE(
        Escribe(QStringLiteral("ZEFI"), QStringLiteral("FechaEncript"), QStringLiteral("nuevo")).ok());
    EXPECT_EQ(Bytes(), Codifica(c.cod, c.antes + c.agregado));
    EXPECT_EQ(LeeOk(QStringLiteral("FechaEncript")), QStringLiteral("nuevo"));
    // Had the new line been taken as more hex data, this value would no longer read as before.
    EXPECT_EQ(LeeOk(QStringLiteral("Otro")), QStringLiteral("A"));
  }
}

TEST_F(ArchivoReg, EscribirCreaElArchivoQueFalta) {
  ASSERT_TRUE(
      Escribe(QStringLiteral("ZEFI"), QStringLiteral("FechaEncript"), QStringLiteral("\u00f1|x")).ok());
  // A file made from nothing is UTF-16 with its mark, CR LF line ends and the version 5.00 header,
  // with a blank line after the header and another at the end.
  EXPECT_EQ(Bytes(), Codifica(Cod::Utf16Bom, QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                                                            "[HKEY_LOCAL_MACHINE\\Software\\ZEFI]\r\n"
                                                            "\"FechaEncript\"=\"\u00f1|x\"\r\n\r\n")));
  EXPECT_EQ(LeeOk(QStringLiteral("FechaEncript")), QStringLiteral("\u00f1|x"));
}

// Covers writes refused because of the value and writes refused because of the file. Whichever it
// is, the bytes on disk must be the same afterwards.
TEST_F(ArchivoReg, UnaEscrituraFallidaDejaElArchivoEntero) {
  const QByteArray antes = "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\ZEFI]\r\n\"F\"=\"viejo\"\r\n";
  struct Caso {
    const char* nombre;
    QByteArray contenido;
    QString valor;
    int32_t numero;
  } casos[] = {
      {"fuera de Windows-1252", antes, QStringLiteral("\u65e5\u672c"), errores::kErrorRegistro},
      {"salto de linea", antes, QStringLiteral("a\r\nb"), errores::kArgumentoNoValido},
      {"sin cabecera", "[HKEY_LOCAL_MACHINE\\Software\\ZEFI]\r\n", QStringLiteral("x"),
       errores::kErrorRegistro},
      // Text added after the stray byte would read one byte out of step.
      {"UTF-16 con un byte suelto",
       Codifica(Cod::Utf16Bom, QStringLiteral("Windows Registry Editor Version 5.00\r\n")) + "x",
       QStringLiteral("x"), errores::kErrorRegistro},
      // Read as Windows-1252 for the lone \xE9; the new bytes would make it
      // valid UTF-8, which reads U+00E9 instead of what was written.
      {"Windows-1252 que pasaria a UTF-8",
       "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\ZEFI]\r\n\"F\"=\"\xE9\"\r\n\"Otro\"=\"x\"\r\n",
       QStringLiteral("\u00c3\u00a9"), errores::kErrorRegistro},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Pon(c.contenido);
    Estado e = Escribe(QStringLiteral("ZEFI"), QStringLiteral("F"), c.valor);
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.fallo().numero, c.numero);
    EXPECT_EQ(Bytes(), c.contenido);
  }
  // Hidden files are listed too, so a temporary file left beside the original by any of the failed
  // writes would show up here.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("zefi.reg")});
}

// Two ways for the folder to be missing: it does not exist, or the path runs through zefi.reg,
// which is a file. The system reports these with different codes, but the caller gets the same
// error number for both, with the path in the text.
TEST_F(ArchivoReg, NoSePuedeEscribirDondeNoHayCarpeta) {
  Pon("REGEDIT4\r\n");
  for (const QString& ruta :
       {dir_.filePath(QStringLiteral("no/existe.reg")), ruta_ + QStringLiteral("/hijo.reg")}) {
    SCOPED_TRACE(ruta.toStdString());
    QString s = QStringLiteral("ZEFI"), n = QStringLiteral("F"), v = QStringLiteral("x");
    Estado e = CreaEscritorRegistroReg(ruta)->WriteRegistry(s, n, v);
    ASSERT_FALSE(e.ok());
    EXPECT_EQ(e.fallo().numero, errores::kRutaNoEncontrada);
    EXPECT_TRUE(e.fallo().descripcion.contains(ruta));
  }
  EXPECT_EQ(Bytes(), QByteArray("REGEDIT4\r\n"));
}

// A folder that takes no new file is the administrator's "permission
// denied", as a protected key is on Windows. Root writes anywhere, so a
// plain user tries when the test runs as root.
TEST_F(ArchivoReg, CarpetaDeSoloLectura) {
  const QByteArray antes = "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\ZEFI]\r\n\"F\"=\"viejo\"\r\n";
  Pon(antes);
  // The file itself stays writable for owner and others, so a refusal can only come from the
  // folder. Others also need read and search rights on the folder to reach the file when the test
  // switches to a plain user.
  ASSERT_TRUE(QFile::setPermissions(
      ruta_, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther));
  ASSERT_TRUE(QFile::setPermissions(dir_.path(),
                                    QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
  // Turns the outcome into bytes, "ok" or the error number, a space and the description, which is
  // the form ComoOtroUsuario hands back.
  auto escribe = [&] {
    Estado e = Escribe(QStringLiteral("ZEFI"), QStringLiteral("F"), QStringLiteral("nuevo"));
    return e.ok() ? QByteArray("ok")
                  : QByteArray::number(e.fallo().numero) + ' ' + e.fallo().descripcion.toUtf8();
  };
  const std::optional<QByteArray> r =
      geteuid() == 0 ? pruebas::ComoOtroUsuario(12347, 12347, escribe) : std::optional(escribe());
  // The rights come back before any check that could end the test, or the temporary folder could
  // not be emptied afterwards.
  QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  ASSERT_TRUE(r);
  // The space after the number keeps a longer number that begins with the same digits from
  // matching.
  EXPECT_TRUE(r->startsWith(QByteArray::number(errores::kPermisoDenegado) + ' ')) << r->toStdString();
  EXPECT_TRUE(r->contains(QFile::encodeName(ruta_))) << r->toStdString();
  EXPECT_EQ(Bytes(), antes);
}

// A lock on the file itself, which anyone who may read it can take (here
// an exclusive one, as flock allows on a descriptor opened for reading),
// holds the stamp back not at all: writers exclude each other through the
// installation's lock.
TEST_F(ArchivoReg, UnCerrojoDelArchivoNoDetieneLaEscritura) {
  const QByteArray antes = "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\ZEFI]\r\n\"F\"=\"viejo\"\r\n";
  Pon(antes);
  // Opened for reading only, which is enough for flock to grant an exclusive lock. The descriptor
  // stays open during the write, since closing it would release the lock.
  const int fd = ::open(QFile::encodeName(ruta_).constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  // The result is kept and checked after the close, so a failed write does not leave the
  // descriptor and its lock behind.
  const Estado hecho = Escribe(QStringLiteral("ZEFI"), QStringLiteral("FechaEncript"), QStringLiteral("sello"));
  ::close(fd);
  ASSERT_TRUE(hecho.ok()) << hecho.fallo().descripcion.toStdString();
  EXPECT_EQ(LeeOk(QStringLiteral("F")), QStringLiteral("viejo"));
  EXPECT_EQ(LeeOk(QStringLiteral("FechaEncript")), QStringLiteral("sello"));
}

// Read-only by its mode bits, as an administrator protects the file; this
// holds for root too, whom the permission checks would let through.
TEST_F(ArchivoReg, ArchivoDeSoloLecturaNoSeReemplaza) {
  const QByteArray antes = "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\ZEFI]\r\n\"F\"=\"viejo\"\r\n";
  Pon(antes);
  // The folder stays writable, so putting a new file in the old one's place would be possible; the
  // refusal has to come from looking at the file's own mode.
  QFile::setPermissions(ruta_, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
  Estado e = Escribe(QStringLiteral("ZEFI"), QStringLiteral("F"), QStringLiteral("nuevo"));
  // Restored before the checks, so a failure does not leave a read-only file behind.
  QFile::setPermissions(ruta_, QFile::ReadOwner | QFile::WriteOwner);
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.fallo().numero, errores::kPermisoDenegado);
  EXPECT_EQ(Bytes(), antes);
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("zefi.reg")});
}

// What a replaced file must have in common with the old one. The mode includes the set-user-ID,
// set-group-ID and sticky bits.
struct Atributos {
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t modo = 0;
  bool operator==(const Atributos&) const = default;
};

// Shows owner and group in decimal and the mode in octal, as in "12345:23456 0640", and sets the
// stream back to decimal for whatever is printed next.
void PrintTo(const Atributos& a, std::ostream* os) {
  *os << a.uid << ':' << a.gid << " 0" << std::oct << a.modo << std::dec;
}

Atributos AtributosDe(const QString& ruta) {
  struct stat st {};
  // A failed stat gives all zeros. No case here uses mode 0, so that result cannot be mistaken for
  // the expected one.
  if (::stat(QFile::encodeName(ruta).constData(), &st) != 0) return {};
  // The mask drops the file type bits that stat puts in the same field.
  return {st.st_uid, st.st_gid, st.st_mode & 07777};
}

// The order matters: chown can clear the set-ID bits, so the mode is set last. Callers wrap this
// in ASSERT_NO_FATAL_FAILURE because an ASSERT in here ends only this function.
void PonAtributos(const QString& ruta, const Atributos& a) {
  const QByteArray r = QFile::encodeName(ruta);
  ASSERT_EQ(::chown(r.constData(), a.uid, a.gid), 0) << std::strerror(errno);
  ASSERT_EQ(::chmod(r.constData(), a.modo), 0) << std::strerror(errno);
}

// An access ACL, as the kernel keeps it: owner rw, user 777 r, group r,
// mask r, others nothing (mode 0640).
QByteArray AclDeEjemplo() {
  // Built by hand in little-endian order: a head of 4 bytes and five entries of 8, so 44 bytes in
  // all, well within the 256 that the test reads back. Entries that name nobody carry ~0u as their
  // id.
  QByteArray b;
  auto u16 = [&](uint16_t v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
  auto u32 = [&](uint32_t v) { u16(uint16_t(v & 0xFFFF)), u16(uint16_t(v >> 16)); };
  u32(2);
  for (const auto& [etiqueta, permiso, id] :
       {std::tuple{0x01, 6, ~0u}, {0x02, 4, 777u}, {0x04, 4, ~0u}, {0x10, 4, ~0u}, {0x20, 0, ~0u}}) {
    u16(uint16_t(etiqueta));
    u16(uint16_t(permiso));
    u32(id);
  }
  return b;
}

// The first holds the rights of a file itself; the second belongs to a folder and is what new
// files in it inherit.
const char kAcl[] = "system.posix_acl_access";
const char kAclPorDefecto[] = "system.posix_acl_default";

// The new file takes the old one's owner, group and rights, so a file that
// the administrator gave to the system's user stays readable by it; and
// nothing more: a folder's default ACL, which a new file inherits, does not
// reach a file that had no ACL.
TEST_F(ArchivoReg, ElReemplazoConservaDuenoGrupoYPermisos) {
  if (geteuid() != 0) GTEST_SKIP() << "only root gives a file to another user";
  const QByteArray antes = "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\ZEFI]\r\n\"F\"=\"viejo\"\r\n";
  // Where the sample ACL is put before the write: nowhere, on the file, or on the folder as its
  // default.
  enum Acl { kNinguna, kArchivo, kCarpeta };
  struct Caso {
    const char* nombre;
    Atributos atributos;
    Acl acl;
  } casos[] = {
      {"otro usuario y grupo, 0640", {12345, 23456, 0640}, kNinguna},
      {"set-group-id, que un cambio de dueno borra", {12345, 23456, 02660}, kNinguna},
      {"root, 0600", {0, 0, 0600}, kNinguna},
      {"ACL que da lectura a otro usuario", {12345, 23456, 0640}, kArchivo},
      {"sin ACL, en una carpeta con ACL por defecto", {12345, 23456, 0640}, kCarpeta},
  };
  const QByteArray carpeta = QFile::encodeName(dir_.path());
  const QByteArray acl = AclDeEjemplo();
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Pon(antes);
    ASSERT_NO_FATAL_FAILURE(PonAtributos(ruta_, c.atributos));
    ::removexattr(QFile::encodeName(ruta_).constData(), kAcl);  // the case before may have left one
    const char* nombreAcl = c.acl == kArchivo ? kAcl : kAclPorDefecto;
    const QByteArray donde = c.acl == kArchivo ? QFile::encodeName(ruta_) : carpeta;
    // The default ACL is set after Pon has made the file, so the old file does not inherit it;
    // only a new file made by the writer in that folder could. With kNinguna the test on the left
    // stops the call, and the name and path chosen above go unused.
    if (c.acl != kNinguna && ::setxattr(donde.constData(), nombreAcl, acl.constData(), acl.size(), 0) != 0) {
      // Only a file system that lacks ACLs excuses the case; any other error means that the setup
      // failed.
      ASSERT_EQ(errno, EOPNOTSUPP) << std::strerror(errno);
      continue;  // a file system without ACLs
    }
    const Estado e = Escribe(QStringLiteral("ZEFI"), QStringLiteral("F"), QStringLiteral("nuevo"));
    // Taken off the folder at once, before the checks, so it cannot reach files made by later
    // cases.
    if (c.acl == kCarpeta) ::removexattr(carpeta.constData(), kAclPorDefecto);
    ASSERT_TRUE(e.ok()) << e.fallo().descripcion.toStdString();
    EXPECT_EQ(LeeOk(QStringLiteral("F")), QStringLiteral("nuevo"));
    // This holds with an ACL too: the group bits of the mode then show the ACL's mask, which is r
    // in the sample, so stat still gives 0640.
    EXPECT_EQ(AtributosDe(ruta_), c.atributos);
    QByteArray leida(256, '\0');
    const ssize_t n = ::getxattr(QFile::encodeName(ruta_).constData(), kAcl, leida.data(),
                                 static_cast<size_t>(leida.size()));
    if (c.acl == kArchivo) {
      ASSERT_GE(n, 0) << std::strerror(errno);
      EXPECT_EQ(leida.left(n), acl);
    } else {
      EXPECT_LT(n, 0) << "ACL of " << n << " bytes";
      // ENODATA says that the file has no such attribute, so the read did not fail for some other
      // reason.
      EXPECT_EQ(errno, ENODATA);
    }
  }
}

// A user who may replace the file but not give it back to its owner or
// group: the write fails and the old file stays, bytes, owner and all.
TEST_F(ArchivoReg, SiNoSePuedeConservarElDuenoNoSeEscribe) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act for other users";
  // Differs from the owner 12345 and the group 23456 of the cases, so the writer has no claim to
  // either unless a case gives it one.
  constexpr uid_t kEscritor = 12346;
  constexpr gid_t kGrupoEscritor = 12346;
  // The folder is the writer's, so the new file can be made beside the old.
  ASSERT_EQ(::chown(QFile::encodeName(dir_.path()).constData(), kEscritor, kGrupoEscritor), 0);
  const QByteArray antes = "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\ZEFI]\r\n\"F\"=\"viejo\"\r\n";
  // The modes let the writer change the content in all three cases. What decides is whether a new
  // file could get the old owner and group back: a plain user can neither give a file away nor
  // hand it to a group outside his own. Only the last case, where both are already his, goes
  // through.
  struct Caso {
    const char* nombre;
    Atributos atributos;
    bool escribe;
  } casos[] = {
      {"de otro usuario, escribible por todos", {12345, 23456, 0666}, false},
      {"suyo, de un grupo que no es el suyo", {kEscritor, 23456, 0664}, false},
      {"suyo y de su grupo", {kEscritor, kGrupoEscritor, 0640}, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Pon(antes);
    ASSERT_NO_FATAL_FAILURE(PonAtributos(ruta_, c.atributos));
    const std::optional<QByteArray> r = pruebas::ComoOtroUsuario(kEscritor, kGrupoEscritor, [&] {
      Estado e = Escribe(QStringLiteral("ZEFI"), QStringLiteral("F"), QStringLiteral("nuevo"));
      return e.ok() ? QByteArray("ok")
                    : QByteArray::number(e.fallo().numero) + ' ' + e.fallo().descripcion.toUtf8();
    });
    ASSERT_TRUE(r);
    // Checked for both outcomes: a refused write must leave the old file's owner, group and mode
    // alone, and a successful one must reproduce them on the new file.
    EXPECT_EQ(AtributosDe(ruta_), c.atributos);
    if (c.escribe) {
      EXPECT_EQ(*r, "ok");
      EXPECT_EQ(LeeOk(QStringLiteral("F")), QStringLiteral("nuevo"));
    } else {
      EXPECT_TRUE(r->startsWith(QByteArray::number(errores::kPermisoDenegado) + ' ')) << r->toStdString();
      EXPECT_TRUE(r->contains(QFile::encodeName(ruta_))) << r->toStdString();
      EXPECT_EQ(Bytes(), antes);
    }
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("zefi.reg")});
  }
}

// Which key stands for "Software\ZEFI", for the reader and for the writer
// alike, in both encodings of regedit: "@@" marks where the written line
// goes; the reader gives the value of "V" that the case names.
TEST_F(ArchivoReg, LaClaveComoLaVeUnProgramaDe32Bits) {
  // The rule the cases trace: if the file holds the key under WOW6432Node, that key is used for
  // reading and writing wherever it stands and whatever its case; otherwise the plain one is.
  // Deleting its parent later in the file makes the plain key count again, so that case reads
  // "32". A subkey implies its parent key, so the last case reads an empty text from a key that
  // has no section yet, and the writer adds one.
  struct Caso {
    const char* nombre;
    QString texto;
    QString leido;
    QString seccionNueva = {};  // written before the line, when the writer adds the section
  } casos[] = {
      {"solo la de 32 bits", QStringLiteral("[HKEY_LOCAL_MACHINE\\Software\\ZEFI]\r\n\"V\"=\"32\"\r\n@@"),
       QStringLiteral("32")},
      {"solo WOW6432Node, como la exporta Windows de 64 bits",
       QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\ZEFI]\r\n\"V\"=\"64\"\r\n@@"),
       QStringLiteral("64")},
      {"las dos, WOW6432Node despues",
       QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZEFI]\r\n\"V\"=\"32\"\r\n\r\n"
                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\ZEFI]\r\n\"V\"=\"64\"\r\n@@"),
       QStringLiteral("64")},
      {"las dos, WOW6432Node antes y en minusculas",
       QStringLiteral("[hkey_local_machine\\software\\wow6432node\\zefi]\r\n\"V\"=\"64\"\r\n@@\r\n"
                      "[HKEY_LOCAL_MACHINE\\Software\\ZEFI]\r\n\"V\"=\"32\"\r\n"),
       QStringLiteral("64")},
      // The key counts, not the value: a 32-bit program sees only that key.
      {"las dos, el valor solo en la de 32 bits",
       QStringLiteral("[HKEY_LOCAL_MACHINE\\Software\\ZEFI]\r\n\"V\"=\"32\"\r\n"
                      "[HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\ZEFI]\r\n\"Otro\"=\"x\"\r\n@@"),
       QString()},
      {"WOW6432Node borrada despues",
       QStringLiteral("[HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\ZEFI]\r\n\"V\"=\"64\"\r\n"
                      "[HKEY_LOCAL_MACHINE\\Software\\ZEFI]\r\n\"V\"=\"32\"\r\n@@"
                      "[-HKEY_LOCAL_MACHINE\\Software\\WOW6432Node]\r\n"),
       QStringLiteral("32")},
      {"WOW6432Node solo por una subclave",
       QStringLiteral("[HKEY_LOCAL_MACHINE\\Software\\ZEFI]\r\n\"V\"=\"32\"\r\n"
                      "[HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\ZEFI\\Sub]\r\n\"V\"=\"sub\"\r\n"
                      "@@"),
       QString(), QStringLiteral("\r\n[HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\ZEFI]\r\n")},
  };
  const QString linea = QStringLiteral("\"FechaEncript\"=\"sello\"\r\n");
  for (const Caso& c : casos) {
    // Both headers go through the same cases, with the text in the encoding that belongs to each.
    for (const auto& [cod, cabecera] : {std::pair{Cod::Utf16Bom, "Windows Registry Editor Version 5.00"},
                                        std::pair{Cod::W1252, "REGEDIT4"}}) {
      SCOPED_TRACE(std::string(c.nombre) + " / " + cabecera);
      const QString texto = QString::fromLatin1(cabecera) + QStringLiteral("\r\n\r\n") + c.texto;
      // One text serves as input and as expected output: without the mark it is the file before
      // the write, and with the mark replaced by the new line it is the file after.
      QString antes = texto;
      antes.remove(QStringLiteral("@@"));
      Pon(Codifica(cod, antes));
      EXPECT_EQ(LeeOk(QStringLiteral("V")), c.leido);
      ASSERT_TRUE(
          Escribe(QStringLiteral("ZEFI"), QStringLiteral("FechaEncript"), QStringLiteral("sello")).ok());
      QString despues = texto;
      despues.replace(QStringLiteral("@@"), c.seccionNueva + linea);
      EXPECT_EQ(Bytes(), Codifica(cod, despues));
      // Reading back what was written shows that reader and writer settled on the same key.
      EXPECT_EQ(LeeOk(QStringLiteral("FechaEncript")), QStringLiteral("sello"));
      // Asked again because the write may have added a section, and that must not change which key
      // is read.
      EXPECT_EQ(LeeOk(QStringLiteral("V")), c.leido);
    }
  }
}

}  // namespace
}  // namespace zefi
