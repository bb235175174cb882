// The Windows host (platform/entorno_windows.cpp) on the real Win32 calls,
// run under Wine: files in the ANSI code page, the host errors as the tool's
// numbers, which files count as existing, and the hidden batch, in the OEM
// code page, deleted once cmd has ended.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QUuid>

#include "platform/ajustes.h"
#include "platform/entorno_anfitrion.h"
#include "platform/errores.h"

namespace zefi {
namespace {

const wchar_t* Ancha(const QString& t) { return reinterpret_cast<const wchar_t*>(t.utf16()); }

class EntornoWindowsPrueba : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temporal[MAX_PATH];
    ASSERT_GT(::GetTempPathW(MAX_PATH, temporal), 0u);
    carpeta_ = QString::fromWCharArray(temporal) + QStringLiteral("zefi-") +
               QUuid::createUuid().toString(QUuid::WithoutBraces) + u'\\';
    ASSERT_TRUE(::CreateDirectoryW(Ancha(carpeta_), nullptr));
    entorno_ = CreaEntornoAnfitrion(Ajustes::DelEntorno());
  }
  void TearDown() override {
    // Read-only and hidden files go too.
    QDir dir(carpeta_);
    for (const QString& n : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
      ::SetFileAttributesW(Ancha(carpeta_ + n), FILE_ATTRIBUTE_NORMAL);
    dir.removeRecursively();
  }

  QString Ruta(const QString& nombre) const { return carpeta_ + nombre; }
  QByteArray Bytes(const QString& nombre) const {
    QFile f(Ruta(nombre));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no se pudo leer>");
  }
  void Escribe(const QString& nombre, const QByteArray& bytes, DWORD atributos = FILE_ATTRIBUTE_NORMAL) {
    QFile f(Ruta(nombre));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    ASSERT_TRUE(::SetFileAttributesW(Ancha(Ruta(nombre)), atributos));
  }

  QString carpeta_;
  std::unique_ptr<Entorno> entorno_;
};

TEST_F(EntornoWindowsPrueba, EscribeYLeeEnLaPaginaAnsiConSusFinesDeLinea) {
  ASSERT_TRUE(entorno_->CreaArchivo(Ruta("log.txt"), QStringLiteral("a\u00f1o \u20ac\r\n")));
  ASSERT_TRUE(entorno_->AgregaArchivo(Ruta("log.txt"), QStringLiteral("\u0142\r\n")));
  // Wine's ANSI code page here is 1252; a character it lacks is "?".
  EXPECT_EQ(Bytes("log.txt"), QByteArray("a\xf1o \x80\r\n?\r\n"));
  EXPECT_EQ(entorno_->LongitudArchivo(Ruta("log.txt")).valor(), 10);
  ASSERT_TRUE(entorno_->CreaArchivo(Ruta("log.txt"), QStringLiteral("nuevo\r\n")));
  EXPECT_EQ(Bytes("log.txt"), QByteArray("nuevo\r\n"));

  Escribe("guion.sql", "UPDATE T SET N = '\xf1'\r\nGO\r\n");
  auto lector = entorno_->AbreLectura(Ruta("guion.sql"));
  ASSERT_TRUE(lector) << lector.fallo().descripcion.toStdString();
  EXPECT_EQ(lector.valor()->LeeLinea().valor(), QStringLiteral("UPDATE T SET N = '\u00f1'"));
  EXPECT_EQ(lector.valor()->LeeLinea().valor(), QStringLiteral("GO"));
  EXPECT_TRUE(lector.valor()->Fin());
}

TEST_F(EntornoWindowsPrueba, SoloLosArchivosNormalesExisten) {
  Escribe("normal.txt", "x");
  Escribe("oculto.txt", "x", FILE_ATTRIBUTE_HIDDEN);
  Escribe("sistema.txt", "x", FILE_ATTRIBUTE_SYSTEM);
  Escribe("lectura.txt", "x", FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(::CreateDirectoryW(Ancha(Ruta("carpeta")), nullptr));
  const struct {
    const char* nombre;
    bool existe;
  } casos[] = {
      {"normal.txt", true},  {"lectura.txt", true}, {"NORMAL.TXT", true}, {"oculto.txt", false},
      {"sistema.txt", false}, {"carpeta", false},   {"falta.txt", false}, {"*.txt", false},
      {"falta\\x.txt", false},
  };
  for (const auto& caso : casos)
    EXPECT_EQ(entorno_->ExisteArchivo(Ruta(QString::fromLatin1(caso.nombre))), caso.existe) << caso.nombre;
}

TEST_F(EntornoWindowsPrueba, LosErroresDelAnfitrionLlevanLosNumerosDeLaHerramienta) {
  Escribe("lectura.txt", "queda", FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(::CreateDirectoryW(Ancha(Ruta("carpeta")), nullptr));
  auto numero = [](const Estado& e) { return e ? 0 : e.fallo().numero; };
  EXPECT_EQ(numero(entorno_->AbreLectura(Ruta("falta.txt")).estado()), errores::kArchivoNoEncontrado);
  EXPECT_EQ(numero(entorno_->AbreLectura(Ruta("falta\\x.txt")).estado()), errores::kRutaNoEncontrada);
  EXPECT_EQ(numero(entorno_->CreaArchivo(Ruta("falta\\x.txt"), "x")), errores::kRutaNoEncontrada);
  EXPECT_EQ(numero(entorno_->AbreLectura(Ruta("carpeta")).estado()), errores::kAccesoRuta);
  EXPECT_EQ(numero(entorno_->LongitudArchivo(Ruta("carpeta")).estado()), errores::kAccesoRuta);
  EXPECT_EQ(numero(entorno_->BorraArchivo(Ruta("carpeta"))), errores::kArchivoNoEncontrado);
  EXPECT_EQ(numero(entorno_->BorraArchivo(Ruta("falta.txt"))), errores::kArchivoNoEncontrado);
  // Nothing is forced: a read-only file is neither replaced nor deleted.
  EXPECT_EQ(numero(entorno_->CreaArchivo(Ruta("lectura.txt"), "x")), errores::kPermisoDenegado);
  EXPECT_EQ(numero(entorno_->AgregaArchivo(Ruta("lectura.txt"), "x")), errores::kPermisoDenegado);
  EXPECT_EQ(numero(entorno_->BorraArchivo(Ruta("lectura.txt"))), errores::kPermisoDenegado);
  EXPECT_EQ(Bytes("lectura.txt"), QByteArray("queda"));
  // The failure names the tool's path.
  EXPECT_TRUE(entorno_->AbreLectura(Ruta("falta.txt")).fallo().descripcion.contains(Ruta("falta.txt")));
}

// Waits, a bounded while, until `listo` holds.
template <class F>
bool Espera(F listo) {
  for (int i = 0; i < 300 && !listo(); ++i) QThread::msleep(50);
  return listo();
}

TEST_F(EntornoWindowsPrueba, ElLoteCorreOcultoEnCmdYSeBorraAlTerminar) {
  // A folder with a blank, as "Program Files" has one.
  const QString sub = QStringLiteral("con blanco\\");
  ASSERT_TRUE(::CreateDirectoryW(Ancha(Ruta(sub)), nullptr));
  const QString marca = Ruta(sub + QStringLiteral("marca.txt"));
  const QString lote = Ruta(sub + QStringLiteral("lote.bat"));
  ASSERT_TRUE(entorno_->IniciaLote(
      lote, ("@echo off\r\necho hecho> \"" + QDir::toNativeSeparators(marca) + "\"\r\n").toLocal8Bit()));
  EXPECT_TRUE(Espera([&] { return QFile::exists(marca) && !QFile::exists(lote); }))
      << "the batch did not run, or was not deleted";
  // Nothing else is left beside it.
  EXPECT_EQ(QDir(Ruta(sub)).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("marca.txt")});

  // A read-only batch is not replaced, and nothing runs.
  const QString marca2 = Ruta(QStringLiteral("marca2.txt"));
  Escribe("fijo.bat", "viejo", FILE_ATTRIBUTE_READONLY);
  Estado e = entorno_->IniciaLote(
      Ruta("fijo.bat"), ("@echo off\r\necho hecho> \"" + QDir::toNativeSeparators(marca2) + "\"\r\n").toLocal8Bit());
  ASSERT_FALSE(e);
  EXPECT_EQ(e.fallo().numero, errores::kPermisoDenegado);
  QThread::msleep(500);
  EXPECT_FALSE(QFile::exists(marca2));
  EXPECT_EQ(Bytes("fijo.bat"), QByteArray("viejo"));
}

// A batch replaced while its cmd runs (another start on the same drive) is
// the other start's: the first one's end does not delete it.
TEST_F(EntornoWindowsPrueba, UnLoteReemplazadoNoLoBorraQuienNoLoEscribio) {
  const QString sigue = Ruta(QStringLiteral("sigue.txt"));
  const QString lote = Ruta(QStringLiteral("RegDLL.bat"));
  const QByteArray espera = ("@echo off\r\n:otra\r\nif not exist \"" + QDir::toNativeSeparators(sigue) +
                             "\" goto otra\r\n").toLocal8Bit();
  ASSERT_TRUE(entorno_->IniciaLote(lote, espera));
  QThread::msleep(500);
  ASSERT_TRUE(::DeleteFileW(Ancha(lote)));
  Escribe("RegDLL.bat", "rem de otro\r\n");
  Escribe("sigue.txt", "");
  QThread::msleep(2000);
  EXPECT_EQ(Bytes("RegDLL.bat"), QByteArray("rem de otro\r\n"));
}

// cmd reads the batch in the OEM code page: a character that page lacks
// is never written as a look-alike or "?".
TEST_F(EntornoWindowsPrueba, ElLoteVaEnElCodigoOem) {
  const UINT oem = ::GetOEMCP();
  ASSERT_TRUE(oem == 437 || oem == 850) << oem;  // Wine's C and Western European locales
  EXPECT_EQ(entorno_->CodificaLote(u"C:\\Compa\u00f1\u00eda Informaci\u00f3n\\"),
            QByteArray("C:\\Compa\xa4\xa1" "a Informaci\xa2n\\"));
  EXPECT_FALSE(entorno_->CodificaLote(u"C:\\\u20ac\\").has_value());   // neither page has it
  EXPECT_FALSE(entorno_->CodificaLote(u"C:\\\u0416\\").has_value());   // Cyrillic
  EXPECT_FALSE(entorno_->CodificaLote(u"C:\\\u0100\\").has_value());   // best fit would give "A"
}

TEST_F(EntornoWindowsPrueba, UnLoteQueCmdNoPuedeRecibirNoSeEscribeNiInicia) {
  Estado e = entorno_->IniciaLote(Ruta("100%.bat"), "@echo off\r\n");
  ASSERT_FALSE(e);
  EXPECT_EQ(e.fallo().numero, errores::kNombreArchivoIncorrecto);
  EXPECT_FALSE(QFile::exists(Ruta("100%.bat")));
  EXPECT_EQ(entorno_->IniciaLote(Ruta("falta\\lote.bat"), "rem\r\n").fallo().numero, errores::kRutaNoEncontrada);
}

TEST_F(EntornoWindowsPrueba, NombreEquipoYRutaCompleta) {
  auto nombre = entorno_->NombreEquipo();
  ASSERT_TRUE(nombre);
  EXPECT_EQ(nombre.valor(), qEnvironmentVariable("COMPUTERNAME"));

  Escribe("log.txt", "x");
  ASSERT_TRUE(::SetCurrentDirectoryW(Ancha(carpeta_)));
  const QString completa = entorno_->RutaAnfitrion(QStringLiteral("log.txt"));
  EXPECT_EQ(completa.toLower(), QDir::toNativeSeparators(Ruta("log.txt")).toLower());
}

}  // namespace
}  // namespace zefi
