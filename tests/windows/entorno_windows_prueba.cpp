// The Windows host (platform/entorno_windows.cpp) on the real Win32 calls,
// run under Wine: files in the ANSI code page, the host errors as the tool's
// numbers, which files count as existing, and the hidden batch that cmd
// deletes once it has ended.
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

TEST_F(EntornoWindowsPrueba, ElLoteCorreOcultoEnCmdYCmdLoBorraAlTerminar) {
  // A folder with a blank, as "Program Files" has one.
  const QString sub = QStringLiteral("con blanco\\");
  ASSERT_TRUE(::CreateDirectoryW(Ancha(Ruta(sub)), nullptr));
  const QString marca = Ruta(sub + QStringLiteral("marca.txt"));
  Escribe(sub + QStringLiteral("lote.bat"),
          ("@echo off\r\necho hecho> \"" + QDir::toNativeSeparators(marca) + "\"\r\n").toLocal8Bit());
  ASSERT_TRUE(entorno_->IniciaOculto(Ruta(sub + QStringLiteral("lote.bat")), true));
  EXPECT_TRUE(Espera([&] { return QFile::exists(marca) && !QFile::exists(Ruta(sub + "lote.bat")); }))
      << "the batch did not run, or was not deleted";

  // A read-only batch runs and stays.
  const QString marca2 = Ruta(QStringLiteral("marca2.txt"));
  Escribe("fijo.bat", ("@echo off\r\necho hecho> \"" + QDir::toNativeSeparators(marca2) + "\"\r\n").toLocal8Bit(),
          FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(entorno_->IniciaOculto(Ruta("fijo.bat"), true));
  EXPECT_TRUE(Espera([&] { return QFile::exists(marca2); }));
  QThread::msleep(500);
  EXPECT_TRUE(QFile::exists(Ruta("fijo.bat")));
}

TEST_F(EntornoWindowsPrueba, UnLoteQueCmdNoPuedeRecibirNoSeInicia) {
  Escribe("100%.bat", "@echo off\r\n");
  Estado e = entorno_->IniciaOculto(Ruta("100%.bat"), true);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.fallo().numero, errores::kNombreArchivoIncorrecto);
  EXPECT_EQ(entorno_->IniciaOculto(Ruta("falta.bat"), true).fallo().numero, errores::kArchivoNoEncontrado);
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
