// The Windows host (platform/entorno_windows.cpp) on the real Win32 calls,
// run under Wine: files in the ANSI code page, the host errors as the tool's
// numbers, which files count as existing, and the hidden batch, in the OEM
// code page, deleted once cmd has ended.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <QUuid>

#include <cstdio>

#include "platform/ajustes.h"
#include "platform/entorno_anfitrion.h"
#include "platform/errores.h"
#include "platform/sondeo.h"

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
  EXPECT_EQ(numero(entorno_->AgregaArchivo(Ruta("lectura.txt"), "x").estado()), errores::kPermisoDenegado);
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

bool EnWine() { return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

QString TextoSid(PSID sid) {
  wchar_t* texto = nullptr;
  if (!::ConvertSidToStringSidW(sid, &texto)) return QStringLiteral("<sid?>");
  const QString s = QString::fromWCharArray(texto);
  ::LocalFree(texto);
  return s;
}

QString UsuarioActual() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  char datos[256];
  DWORD largo = 0;
  const bool ok = ::GetTokenInformation(token, TokenUser, datos, sizeof datos, &largo);
  ::CloseHandle(token);
  return ok ? TextoSid(reinterpret_cast<TOKEN_USER*>(datos)->User.Sid) : QString();
}

// Whom the access list of a file lets in (the SIDs of its allowing
// entries), and whether it inherits nothing from its folder.
struct ListaAcceso {
  QStringList concedidos;
  bool protegida = false;
};

ListaAcceso LeeListaAcceso(const QString& ruta) {
  ListaAcceso lista;
  HANDLE h = ::CreateFileW(Ancha(ruta), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return lista;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(h, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                        &descriptor) == ERROR_SUCCESS) {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    lista.protegida = (control & SE_DACL_PROTECTED) != 0;
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
      void* entrada = nullptr;
      if (::GetAce(dacl, i, &entrada) && static_cast<ACE_HEADER*>(entrada)->AceType == ACCESS_ALLOWED_ACE_TYPE)
        lista.concedidos << TextoSid(&static_cast<ACCESS_ALLOWED_ACE*>(entrada)->SidStart);
    }
    ::LocalFree(descriptor);
  }
  ::CloseHandle(h);
  return lista;
}

// The batch that cmd runs as administrator: nobody else may change it, by
// its access list, nor while it runs, by the handle the program holds.
TEST_F(EntornoWindowsPrueba, ElLoteSoloLoCambianAdministradoresYSistema) {
  const QString sigue = Ruta(QStringLiteral("sigue.txt"));
  const QString lote = Ruta(QStringLiteral("RegDLL.bat"));
  const QByteArray espera = ("@echo off\r\n:otra\r\nif not exist \"" + QDir::toNativeSeparators(sigue) +
                             "\" goto otra\r\n").toLocal8Bit();
  ASSERT_TRUE(entorno_->IniciaLote(lote, espera));
  QThread::msleep(500);

  // Administrators and SYSTEM. Wine keeps no access list on a file and
  // reads one back from its mode, naming the owner (the user running this,
  // an administrator there) instead of Administrators, and never protected.
  const QStringList permitidos{QStringLiteral("S-1-5-32-544"), QStringLiteral("S-1-5-18"), UsuarioActual()};
  const ListaAcceso delLote = LeeListaAcceso(lote);
  ASSERT_FALSE(delLote.concedidos.isEmpty());
  for (const QString& sid : delLote.concedidos) EXPECT_TRUE(permitidos.contains(sid)) << sid.toStdString();
  if (!EnWine()) {
    EXPECT_TRUE(delLote.protegida);
  }
  // A file made here without a list of its own lets others in: the check
  // above can tell.
  Escribe("heredado.txt", "x");
  bool otros = false;
  for (const QString& sid : LeeListaAcceso(Ruta("heredado.txt")).concedidos) otros |= !permitidos.contains(sid);
  EXPECT_TRUE(otros) << "the folder's own list lets only administrators in: nothing is shown";

  // While cmd runs it can be neither moved aside (as a second start would,
  // to write its own) nor opened for writing.
  EXPECT_FALSE(::MoveFileW(Ancha(lote), Ancha(Ruta("apartado.bat"))));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  const HANDLE escritura = ::CreateFileW(Ancha(lote), GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(escritura, INVALID_HANDLE_VALUE);
  if (escritura != INVALID_HANDLE_VALUE) ::CloseHandle(escritura);
  EXPECT_EQ(Bytes("RegDLL.bat"), espera);

  Escribe("sigue.txt", "");
  EXPECT_TRUE(Espera([&] { return !QFile::exists(lote); })) << "the batch was not deleted once cmd ended";
}

// The program may end before cmd, or before the wait's callback has begun:
// the batch is deleted all the same, by the time the host is gone.
TEST_F(EntornoWindowsPrueba, ElLoteSeBorraAunqueElProgramaTermineAntes) {
  for (int vuelta = 0; vuelta < 5; ++vuelta) {
    SCOPED_TRACE(vuelta);
    auto entorno = CreaEntornoAnfitrion(Ajustes::DelEntorno());
    const QString marca = Ruta(QStringLiteral("marca%1.txt").arg(vuelta));
    const QString lote = Ruta(QStringLiteral("lote%1.bat").arg(vuelta));
    ASSERT_TRUE(entorno->IniciaLote(
        lote, ("@echo off\r\necho hecho> \"" + QDir::toNativeSeparators(marca) + "\"\r\n").toLocal8Bit()));
    if (vuelta % 2 == 1) {
      ASSERT_TRUE(Espera([&] { return QFile::exists(marca); }));
    }
    entorno.reset();
    EXPECT_TRUE(QFile::exists(marca));
    EXPECT_FALSE(QFile::exists(lote));
  }
}

// `ruta` as a path of the host under Wine; empty elsewhere or when Wine
// cannot tell.
QString RutaEnElAnfitrion(const QString& ruta) {
  using AUnix = char*(CDECL*)(const wchar_t*);
  const auto aUnix = reinterpret_cast<AUnix>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  char* unix = aUnix != nullptr ? aUnix(Ancha(ruta)) : nullptr;
  if (unix == nullptr) return {};
  const QString host = QString::fromUtf8(unix);
  ::HeapFree(::GetProcessHeap(), 0, unix);
  return host;
}

// Starts a host program under Wine (Z: is the host's root). Wine hands back
// neither its end nor its status: the caller waits for its effect.
bool CorreEnElAnfitrion(const QString& orden) {
  std::wstring linea = orden.toStdWString();
  STARTUPINFOW inicio{};
  inicio.cb = sizeof inicio;
  PROCESS_INFORMATION proceso{};
  const QString programa = QStringLiteral("Z:") + QDir::toNativeSeparators(orden.section(u' ', 0, 0));
  if (!::CreateProcessW(Ancha(programa), linea.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &inicio,
                        &proceso))
    return false;
  ::CloseHandle(proceso.hThread);
  ::CloseHandle(proceso.hProcess);
  return true;
}

// A symbolic link where the system makes them; else (Wine 8, which makes
// none) for a folder a link of the host, which Wine shows as a reparse
// point. Wine shows a host link to a file as a plain file: false then.
bool Enlaza(const QString& enlace, const QString& destino, bool carpeta) {
  auto esEnlace = [&] {
    const DWORD a = ::GetFileAttributesW(Ancha(enlace));
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
  };
  ::CreateSymbolicLinkW(Ancha(enlace), Ancha(destino), carpeta ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
  if (esEnlace() || !carpeta) return esEnlace();
  const QString hostDestino = RutaEnElAnfitrion(destino);
  const QString hostEnlace = RutaEnElAnfitrion(enlace);
  if (hostDestino.isEmpty() || hostEnlace.isEmpty()) return false;
  if (!CorreEnElAnfitrion(QStringLiteral("/bin/ln -s \"%1\" \"%2\"").arg(hostDestino, hostEnlace))) return false;
  return Espera(esEnlace);
}

// Lets everyone change `ruta`, or only administration and its owner. Wine
// keeps no access list and reads one from the host file's mode.
bool AbreATodos(const QString& ruta, bool todos) {
  if (EnWine()) {
    const QString host = RutaEnElAnfitrion(ruta);
    if (host.isEmpty()) return false;
    return CorreEnElAnfitrion(QStringLiteral("/bin/chmod %1 %2").arg(todos ? u"666" : u"644", host));
  }
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const wchar_t* sddl = todos ? L"D:P(A;;FA;;;BA)(A;;FA;;;SY)(A;;FA;;;WD)" : L"D:P(A;;FA;;;BA)(A;;FA;;;SY)";
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
    return false;
  BOOL hay = FALSE;
  BOOL porDefecto = FALSE;
  PACL dacl = nullptr;
  ::GetSecurityDescriptorDacl(descriptor, &hay, &dacl, &porDefecto);
  std::wstring nombre = ruta.toStdWString();
  const bool hecho = ::SetNamedSecurityInfoW(nombre.data(), SE_FILE_OBJECT,
                                             DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                             nullptr, nullptr, dacl, nullptr) == ERROR_SUCCESS;
  ::LocalFree(descriptor);
  return hecho;
}

// A script in a drive's root may be open to every user: who may change it
// is told (the run and the check then say so). While it is read, nobody may
// change it, however open its list is.
TEST_F(EntornoWindowsPrueba, QuienPuedeCambiarUnScriptYNadieMientrasSeLee) {
  Escribe("guion.sql", "SELECT 1\r\nGO\r\n");
  const QString ruta = Ruta("guion.sql");
  ASSERT_TRUE(AbreATodos(ruta, false));
  EXPECT_TRUE(Espera([&] { return entorno_->OtrosQuePuedenCambiar(ruta).isEmpty(); }));
  ASSERT_TRUE(AbreATodos(ruta, true));
  EXPECT_TRUE(Espera([&] { return !entorno_->OtrosQuePuedenCambiar(ruta).isEmpty(); }));
  const QStringList otros = entorno_->OtrosQuePuedenCambiar(ruta);
  EXPECT_EQ(otros.size(), 1) << otros.join(u',').toStdString();
  EXPECT_FALSE(otros.value(0).startsWith(QStringLiteral("S-1-"))) << "named, not a bare SID";

  auto lector = entorno_->AbreLectura(ruta);
  ASSERT_TRUE(lector);
  const HANDLE escritura =
      ::CreateFileW(Ancha(ruta), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(escritura, INVALID_HANDLE_VALUE);
  if (escritura != INVALID_HANDLE_VALUE) ::CloseHandle(escritura);
  EXPECT_FALSE(::MoveFileW(Ancha(ruta), Ancha(Ruta("otro.sql"))));
  // The reader tells it of the handle it reads through.
  EXPECT_EQ(lector.valor()->OtrosQuePuedenCambiar(), otros);
  EXPECT_EQ(lector.valor()->LeeLinea().valor(), QStringLiteral("SELECT 1"));
  lector = Resultado<std::unique_ptr<LectorLineas>>(errores::Crea(errores::kAccesoRuta));  // closed
  EXPECT_TRUE(::MoveFileW(Ancha(ruta), Ancha(Ruta("otro.sql"))));
}

// The owner of what `h` is, as a SID.
QString DuenoDe(const QString& ruta) {
  const HANDLE h =
      ::CreateFileW(Ancha(ruta), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  PSID dueno = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  QString r;
  if (::GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &dueno, nullptr, nullptr, nullptr,
                        &descriptor) == ERROR_SUCCESS)
    r = TextoSid(dueno);
  if (descriptor != nullptr) ::LocalFree(descriptor);
  ::CloseHandle(h);
  return r;
}

// Gives `ruta` to another user. Wine takes no owner from Windows calls
// (it keeps none) and reads it from the host file's owner: another host
// user, which only root can make, reads as Anonymous Logon there. On
// Windows, Users as owner, where the privilege to name one is at hand.
// False when this host cannot.
bool DaAOtroDueno(const QString& ruta) {
  if (EnWine()) {
    const QString host = RutaEnElAnfitrion(ruta);
    if (host.isEmpty() || !CorreEnElAnfitrion(QStringLiteral("/bin/chown 65534 ") + host)) return false;
    for (int i = 0; i < 50 && DuenoDe(ruta) == UsuarioActual(); ++i) ::Sleep(100);
  } else {
    PSID usuarios = nullptr;
    if (!::ConvertStringSidToSidW(L"S-1-5-32-545", &usuarios)) return false;
    std::wstring nombre = ruta.toStdWString();
    ::SetNamedSecurityInfoW(nombre.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, usuarios, nullptr,
                            nullptr, nullptr);
    ::LocalFree(usuarios);
  }
  const QString dueno = DuenoDe(ruta);
  return !dueno.isEmpty() && dueno != UsuarioActual() && dueno != QStringLiteral("S-1-5-32-544");
}

// A script given to another user, whose list lets only that owner write
// (as one copied over a file that user made first): the owner is named,
// by the path and by the reader. A folder that everyone may add files to
// is named, and one that only its owner (the running user) may, not.
TEST_F(EntornoWindowsPrueba, UnDuenoAjenoYUnaCarpetaAbiertaSeNombran) {
  Escribe("ajeno.sql", "SELECT 1\r\n");
  const QString ruta = Ruta("ajeno.sql");
  ASSERT_TRUE(AbreATodos(ruta, false));
  EXPECT_TRUE(Espera([&] { return entorno_->OtrosQuePuedenCambiar(ruta).isEmpty(); }));
  if (DaAOtroDueno(ruta)) {
    const QStringList otros = entorno_->OtrosQuePuedenCambiar(ruta);
    ASSERT_EQ(otros.size(), 1) << otros.join(u',').toStdString();
    EXPECT_FALSE(otros[0].startsWith(QStringLiteral("S-1-"))) << otros[0].toStdString();
    auto lector = entorno_->AbreLectura(ruta);
    ASSERT_TRUE(lector);
    EXPECT_EQ(lector.valor()->OtrosQuePuedenCambiar(), otros);
  } else {
    // Only root gives a host file to another user.
    std::printf("no other owner could be given here: that part is not checked\n");
  }

  ASSERT_TRUE(::CreateDirectoryW(Ancha(Ruta("componentes")), nullptr));
  const QString carpeta = Ruta("componentes");
  if (EnWine()) {
    const QString host = RutaEnElAnfitrion(carpeta);
    ASSERT_FALSE(host.isEmpty());
    ASSERT_TRUE(CorreEnElAnfitrion(QStringLiteral("/bin/chmod 755 ") + host));
    EXPECT_TRUE(Espera([&] { return entorno_->OtrosQuePuedenCambiar(carpeta + u'\\').isEmpty(); }));
    ASSERT_TRUE(CorreEnElAnfitrion(QStringLiteral("/bin/chmod 777 ") + host));
    EXPECT_TRUE(Espera([&] { return entorno_->OtrosQuePuedenCambiar(carpeta + u'\\').size() == 1; }));
    CorreEnElAnfitrion(QStringLiteral("/bin/chmod 755 ") + host);
  }
}

// A user who may change the log folder could put a link in the log's path
// and have the elevated program write wherever it points.
TEST_F(EntornoWindowsPrueba, UnLogNoSeEscribeAtravesDeUnEnlace) {
  ASSERT_TRUE(::CreateDirectoryW(Ancha(Ruta("destino")), nullptr));
  Escribe("destino\\victima.txt", "queda");
  ASSERT_TRUE(Enlaza(Ruta("carpeta"), Ruta("destino"), true));
  // Only where a link to a file can be made (not Wine 8).
  const bool aArchivo = Enlaza(Ruta("log.txt"), Ruta("destino\\victima.txt"), false);
  ASSERT_TRUE(aArchivo || EnWine());
  ASSERT_TRUE(::CreateDirectoryW(Ancha(Ruta("real")), nullptr));
  const struct {
    const char* ruta;
    const char* queda;  // what must stay as it was
    bool esArchivo;
  } casos[] = {
      {"carpeta\\errLog.txt", "destino\\errLog.txt", false},  // a link among the folders
      {"carpeta\\victima.txt", "destino\\victima.txt", false},
      {"log.txt", "destino\\victima.txt", true},  // the log itself a link
  };
  for (const auto& c : casos) {
    if (c.esArchivo && !aArchivo) continue;
    SCOPED_TRACE(c.ruta);
    const QString ruta = Ruta(QString::fromLatin1(c.ruta));
    const QByteArray antes = Bytes(QString::fromLatin1(c.queda));
    const Resultado<QString> agrega = entorno_->AgregaArchivo(ruta, QStringLiteral("entrada\r\n"));
    if (c.esArchivo) {
      // The entry goes to a new file beside the link.
      ASSERT_TRUE(agrega);
      EXPECT_TRUE(agrega.valor().startsWith(Ruta("log-"))) << agrega.valor().toStdString();
    } else {
      // Beside it is behind the same link: refused as well.
      ASSERT_FALSE(agrega);
      EXPECT_EQ(agrega.fallo().numero, errores::kAccesoRuta);
    }
    EXPECT_FALSE(entorno_->CreaArchivo(ruta, QStringLiteral("entrada\r\n")));
    EXPECT_EQ(Bytes(QString::fromLatin1(c.queda)), antes);
  }
  // Nothing is left where the links lead, not even a refused new file.
  EXPECT_EQ(QDir(Ruta("destino")).entryList(QDir::Files), QStringList{QStringLiteral("victima.txt")});
  // The same names without links are written.
  EXPECT_TRUE(entorno_->AgregaArchivo(Ruta("real\\errLog.txt"), QStringLiteral("entrada\r\n")));
  EXPECT_EQ(Bytes("real\\errLog.txt"), QByteArray("entrada\r\n"));
}

// The day's log made beforehand by another user as a hard link to a file
// of their choosing: the entry would land in that file. It is neither
// appended to nor emptied; the entries go to one new file beside it under
// a name of its own, and once the link is gone, the log is made anew. A
// missing folder is no refusal.
TEST_F(EntornoWindowsPrueba, UnLogConOtroNombreNoSeEscribeYSusEntradasVanAUnoNuevo) {
  Escribe("victima.txt", "queda");
  ASSERT_TRUE(::CreateHardLinkW(Ancha(Ruta("errLog.txt")), Ancha(Ruta("victima.txt")), nullptr))
      << ::GetLastError();
  const Resultado<QString> agrega =
      entorno_->AgregaArchivo(Ruta("errLog.txt"), QStringLiteral("entrada\r\n"));
  ASSERT_TRUE(agrega);
  const QString aparte = agrega.valor();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^errLog-[0-9a-f]{16}\\.txt$"))
                  .match(aparte.mid(carpeta_.size()))
                  .hasMatch())
      << aparte.toStdString();
  const Resultado<QString> otra = entorno_->AgregaArchivo(Ruta("errLog.txt"), QStringLiteral("otra\r\n"));
  ASSERT_TRUE(otra);
  EXPECT_EQ(otra.valor(), aparte);
  EXPECT_EQ(Bytes(aparte.mid(carpeta_.size())), QByteArray("entrada\r\notra\r\n"));
  // A missing folder is no refusal: nothing is written anywhere.
  const Resultado<QString> sinCarpeta =
      entorno_->AgregaArchivo(Ruta("falta\\errLog.txt"), QStringLiteral("x"));
  ASSERT_FALSE(sinCarpeta);
  EXPECT_EQ(sinCarpeta.fallo().numero, errores::kRutaNoEncontrada);
  ASSERT_EQ(entorno_->Desvios().size(), 1u);
  EXPECT_EQ(entorno_->Desvios()[0].rechazado, Ruta("errLog.txt"));
  EXPECT_EQ(entorno_->CreaArchivo(Ruta("errLog.txt"), QStringLiteral("entrada\r\n")).fallo().numero,
            errores::kAccesoRuta);
  EXPECT_EQ(Bytes("victima.txt"), QByteArray("queda"));

  ASSERT_TRUE(::DeleteFileW(Ancha(Ruta("errLog.txt"))));
  const Resultado<QString> propia =
      entorno_->AgregaArchivo(Ruta("errLog.txt"), QStringLiteral("entrada\r\n"));
  ASSERT_TRUE(propia);
  EXPECT_EQ(propia.valor(), Ruta("errLog.txt"));
  EXPECT_EQ(Bytes("errLog.txt"), QByteArray("entrada\r\n"));
  EXPECT_EQ(Bytes("victima.txt"), QByteArray("queda"));
}

// The day's log made first by an ordinary user, as any user may in the log
// folder: its owner may read and change what is written there, so it is
// refused, and the entry lands in a new file beside it.
TEST_F(EntornoWindowsPrueba, UnLogDeOtroDuenoNoSeEscribeYSuEntradaVaAUnoNuevo) {
  // Made with another owner, as a user's process makes it.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:S-1-5-21-1-2-3-1001D:(A;;FA;;;WD)",
                                                                     SDDL_REVISION_1, &descriptor, nullptr));
  SECURITY_ATTRIBUTES atributos{sizeof atributos, descriptor, FALSE};
  const HANDLE h = ::CreateFileW(Ancha(Ruta("errLog.txt")), GENERIC_WRITE, 0, &atributos, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  ::LocalFree(descriptor);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << ::GetLastError();
  DWORD n = 0;
  ASSERT_TRUE(::WriteFile(h, "de otro\r\n", 9, &n, nullptr));
  ::CloseHandle(h);
  PSID dueno = nullptr;
  PSECURITY_DESCRIPTOR leido = nullptr;
  ASSERT_EQ(::GetNamedSecurityInfoW(Ancha(Ruta("errLog.txt")), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                    &dueno, nullptr, nullptr, nullptr, &leido),
            static_cast<DWORD>(ERROR_SUCCESS));
  wchar_t* texto = nullptr;
  ASSERT_TRUE(::ConvertSidToStringSidW(dueno, &texto));
  const QString duenoLeido = QString::fromWCharArray(texto);
  ::LocalFree(texto);
  ::LocalFree(leido);
  // Wine gives a new file its own user whatever it is asked: there the
  // hard link above plays the refusal.
  if (duenoLeido != QStringLiteral("S-1-5-21-1-2-3-1001")) GTEST_SKIP() << "this host sets no foreign owner";
  const Resultado<QString> agrega =
      entorno_->AgregaArchivo(Ruta("errLog.txt"), QStringLiteral("entrada\r\n"));
  ASSERT_TRUE(agrega);
  EXPECT_NE(agrega.valor(), Ruta("errLog.txt"));
  EXPECT_EQ(Bytes(agrega.valor().mid(carpeta_.size())), QByteArray("entrada\r\n"));
  EXPECT_EQ(Bytes("errLog.txt"), QByteArray("de otro\r\n"));
  EXPECT_EQ(entorno_->Desvios().size(), 1u);
}

// An elevated prompt, or a task without a start folder, leaves the current
// folder in the system folder, which a 32-bit program's writes reach as
// SysWOW64: relative names go to the program's folder instead.
TEST_F(EntornoWindowsPrueba, DesdeLaCarpetaDelSistemaLoRelativoVaALaCarpetaDelPrograma) {
  wchar_t sistema[MAX_PATH];
  ASSERT_GT(::GetSystemDirectoryW(sistema, MAX_PATH), 0u);
  wchar_t modulo[MAX_PATH * 4];
  ASSERT_GT(::GetModuleFileNameW(nullptr, modulo, MAX_PATH * 4), 0u);
  const QString programa = QString::fromWCharArray(modulo).section(u'\\', 0, -2) + u'\\';
  const QString nombre = QStringLiteral("errLogPrueba-") + QUuid::createUuid().toString(QUuid::WithoutBraces) +
                         QStringLiteral(".txt");
  ASSERT_TRUE(::SetCurrentDirectoryW(sistema));
  const Estado agrega = entorno_->AgregaArchivo(nombre, QStringLiteral("entrada\r\n")).estado();
  const QString real = entorno_->RutaAnfitrion(nombre);
  const bool existe = entorno_->ExisteArchivo(nombre);
  const Estado borra = entorno_->BorraArchivo(nombre);
  const bool enElPrograma = QFile::exists(programa + nombre);
  ::DeleteFileW(Ancha(programa + nombre));
  ASSERT_TRUE(::SetCurrentDirectoryW(Ancha(carpeta_)));
  EXPECT_TRUE(agrega);
  EXPECT_EQ(real.toLower(), (QDir::toNativeSeparators(programa) + nombre).toLower());
  EXPECT_TRUE(existe);
  EXPECT_TRUE(borra);
  EXPECT_FALSE(enElPrograma) << "deleted through the same name";
  EXPECT_FALSE(QFile::exists(QString::fromWCharArray(sistema) + u'\\' + nombre));

  // Anywhere else a relative name stays in the current folder.
  ASSERT_TRUE(entorno_->AgregaArchivo(nombre, QStringLiteral("entrada\r\n")));
  EXPECT_TRUE(QFile::exists(Ruta(nombre)));
  EXPECT_FALSE(QFile::exists(programa + nombre));
}

// The check-only start names the cmd that the run would start: never one
// found through the search order, which looks beside the program first.
TEST_F(EntornoWindowsPrueba, LaRevisionYLaCorridaHallanElMismoCmdDelSistema) {
  wchar_t sistema[MAX_PATH];
  ASSERT_GT(::GetSystemDirectoryW(sistema, MAX_PATH), 0u);
  const QString delSistema = QString::fromWCharArray(sistema) + QStringLiteral("\\cmd.exe");
  wchar_t modulo[MAX_PATH * 4];
  ASSERT_GT(::GetModuleFileNameW(nullptr, modulo, MAX_PATH * 4), 0u);
  const QString plantado = QString::fromWCharArray(modulo).section(u'\\', 0, -2) + QStringLiteral("\\cmd.exe");
  ASSERT_TRUE(::CopyFileW(Ancha(delSistema), Ancha(plantado), FALSE)) << ::GetLastError();
  wchar_t comspec[MAX_PATH] = {};
  const bool habia = ::GetEnvironmentVariableW(L"ComSpec", comspec, MAX_PATH) > 0;

  const struct {
    const wchar_t* comspec;  // nullptr: unset
    const char* que;
  } casos[] = {
      {nullptr, "sin ComSpec"},
      {L"cmd.exe", "ComSpec relativo"},
      {L"C:\\no-existe\\cmd.exe", "ComSpec que falta"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    ::SetEnvironmentVariableW(L"ComSpec", c.comspec);
    auto revision = sondeo::Interprete(Ajustes::DelEntorno());
    auto corrida = BuscaInterprete({});
    ASSERT_TRUE(revision) << revision.fallo().descripcion.toStdString();
    ASSERT_TRUE(corrida);
    EXPECT_EQ(revision.valor().toLower(), delSistema.toLower());
    EXPECT_EQ(corrida.valor(), revision.valor());
  }
  ::SetEnvironmentVariableW(L"ComSpec", habia ? comspec : nullptr);
  ::DeleteFileW(Ancha(plantado));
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

// The batch names regsvr32 by its path in the system folder, which exists.
// A folder where the batch goes (any user may make one in a drive's root)
// is named as such, by the start and by the check alike.
TEST_F(EntornoWindowsPrueba, ElLoteNombraRegsvr32PorSuRutaYUnaCarpetaEnSuLugarSeDice) {
  wchar_t sistema[MAX_PATH];
  ASSERT_GT(::GetSystemDirectoryW(sistema, MAX_PATH), 0u);
  const QString regsvr32 = entorno_->Regsvr32();
  EXPECT_EQ(regsvr32.toLower(),
            (QString::fromWCharArray(sistema) + QStringLiteral("\\regsvr32.exe")).toLower());
  const DWORD atributos = ::GetFileAttributesW(Ancha(regsvr32));
  EXPECT_TRUE(atributos != INVALID_FILE_ATTRIBUTES && !(atributos & FILE_ATTRIBUTE_DIRECTORY))
      << regsvr32.toStdString();

  ASSERT_TRUE(::CreateDirectoryW(Ancha(Ruta("RegDLL.bat")), nullptr));
  for (const Estado& e :
       {entorno_->IniciaLote(Ruta("RegDLL.bat"), "rem\r\n"), entorno_->PruebaLote(Ruta("RegDLL.bat"))}) {
    ASSERT_FALSE(e);
    EXPECT_EQ(e.fallo().numero, errores::kAccesoRuta);
    EXPECT_TRUE(
        e.fallo().descripcion.contains(Ruta("RegDLL.bat") + QStringLiteral(" es una carpeta, no un archivo")))
        << e.fallo().descripcion.toStdString();
  }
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
