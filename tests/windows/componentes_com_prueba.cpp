// The installed system's components through COM, against the test
// components that prepara-prefijo.sh registered in this Wine prefix, which
// dispatch through their type library as such servers do: each member
// called by name through the real adapters, what comes back through
// by-reference arguments, how failures read, and why a creation failed.
#include <windows.h>

#include <objbase.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "fakes/impresion.h"
#include "platform/ajustes.h"
#include "platform/catalogo.h"
#include "platform/errores.h"
#include "settings/componentes_com.h"
#include "settings/fabricas.h"

namespace zefi {
namespace {

const QString kHive = QStringLiteral("&H80000002");
const QString kClavePrueba = QStringLiteral("Software\\ZEFIPruebaCom");
const QString kClaveCifrado =
    QStringLiteral("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
// The test cipher's text for kTextoVector under kClaveCifrado, worked out with perl:
//   perl -CS -Mutf8 -MEncode -e '$k=pack("H*","0001…1f"); $t=encode("UTF-8","Contraseña…");
//   print "PRUEBA:", uc unpack("H*", $t ^ substr($k x 2, 0, length $t))'
const QString kTextoVector = QStringLiteral("Contrase\u00f1a del \u00f1and\u00fa: m\u00e1s de 32 bytes");
const QString kCifradoVector = QStringLiteral(
    "PRUEBA:436E6C7776647562CBB86B2B6868622FD3A0737D70D6AC2D3874D9BA6F3D7A7A20323023667C72627B");

Catalogo Real() { return CatalogoReal(Ajustes{}); }

// Registers the test components again, as regsvr32 does, from the DLL
// beside this program: an end-to-end scenario in the same prefix takes a
// registration away, and these tests must not depend on running before it.
class Registro : public ::testing::Environment {
 public:
  void SetUp() override {
    wchar_t programa[MAX_PATH];
    const DWORD largo = GetModuleFileNameW(nullptr, programa, MAX_PATH);
    ASSERT_TRUE(largo > 0 && largo < MAX_PATH);
    std::wstring dll(programa, largo);
    dll.erase(dll.find_last_of(L"\\/") + 1);
    dll += L"componentes-prueba.dll";
    HMODULE modulo = LoadLibraryW(dll.c_str());
    ASSERT_NE(modulo, nullptr) << "componentes-prueba.dll";
    using Funcion = HRESULT(STDAPICALLTYPE*)();
    const auto registra =
        reinterpret_cast<Funcion>(reinterpret_cast<void*>(GetProcAddress(modulo, "DllRegisterServer")));
    ASSERT_NE(registra, nullptr);
    EXPECT_EQ(registra(), S_OK);
    FreeLibrary(modulo);
  }
};
::testing::Environment* const kRegistro = ::testing::AddGlobalTestEnvironment(new Registro);

// Sets a value with the system's reg.exe, as an administrator would; no
// shell in between, so "%" and "|" stay as they are.
void PonValor(const QString& nombre, const QString& tipo, const QString& datos, const QString& vista) {
  const QString linea = QStringLiteral("reg.exe add \"HKLM\\%1\" /v %2 /t %3 /d \"%4\" /f %5")
                            .arg(kClavePrueba, nombre, tipo, datos, vista);
  std::wstring w = linea.toStdWString();
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, w.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
      << linea.toStdString();
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD salida = 1;
  GetExitCodeProcess(pi.hProcess, &salida);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  ASSERT_EQ(salida, 0u) << linea.toStdString();
}

Resultado<QString> Lee(LectorRegistro& lector, QString clave, QString nombre) {
  return lector.GetRegValue(kHive, clave, nombre);
}

Resultado<QString> Cifra(Cifrador& c, QString texto, const QString& clave = kClaveCifrado, int16_t modo = 1) {
  return c.EncryptDecrypt(texto, clave, true, modo);
}
Resultado<QString> Descifra(Cifrador& c, QString texto, const QString& clave = kClaveCifrado) {
  return c.EncryptDecrypt(texto, clave, false, 1);
}

void EsperaFallo(const Resultado<QString>& r, int32_t numero, const QString& descripcion) {
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.fallo().numero, numero);
  EXPECT_EQ(r.fallo().descripcion, descripcion);
}

TEST(LectorRegistroCom, LeeLaVistaDe32BitsSinExpandirYDaVacioParaLoQueFalta) {
  const QString registro = QStringLiteral("EQUIPO\\SQL|sa|PRUEBA:00|Vudodiziz");
  ASSERT_NO_FATAL_FAILURE(PonValor(QStringLiteral("DatosServerDos"), QStringLiteral("REG_SZ"), registro,
                                   QStringLiteral("/reg:32")));
  // The 64-bit view holds another text under the same name: it must not be read.
  ASSERT_NO_FATAL_FAILURE(PonValor(QStringLiteral("DatosServerDos"), QStringLiteral("REG_SZ"),
                                   QStringLiteral("vista de 64 bits"), QStringLiteral("/reg:64")));
  ASSERT_NO_FATAL_FAILURE(PonValor(QStringLiteral("PathEjecutables"), QStringLiteral("REG_EXPAND_SZ"),
                                   QStringLiteral("%SystemDrive%\\ZEFI\\Ejecutables"),
                                   QStringLiteral("/reg:32")));

  auto lector = Real().Crea<LectorRegistro>(clases::kLectorRegistro);
  ASSERT_TRUE(lector.ok()) << lector.fallo().descripcion.toStdString();
  const struct {
    QString clave, nombre, esperado;
  } casos[] = {
      {kClavePrueba, QStringLiteral("DatosServerDos"), registro},
      {kClavePrueba, QStringLiteral("datosserverdos"), registro},
      {kClavePrueba, QStringLiteral("PathEjecutables"), QStringLiteral("%SystemDrive%\\ZEFI\\Ejecutables")},
      {kClavePrueba, QStringLiteral("NoExiste"), QString()},
      {kClavePrueba + QStringLiteral("\\NoExiste"), QStringLiteral("DatosServerDos"), QString()},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE((c.clave + u' ' + c.nombre).toStdString());
    Resultado<QString> r = Lee(*lector.valor(), c.clave, c.nombre);
    ASSERT_TRUE(r.ok()) << r.fallo().descripcion.toStdString();
    EXPECT_EQ(r.valor(), c.esperado);
  }
}

TEST(LectorRegistroCom, LasCadenasPorValorNoCambianLasVariablesDelLlamador) {
  ASSERT_NO_FATAL_FAILURE(PonValor(QStringLiteral("Valor"), QStringLiteral("REG_SZ"),
                                   QStringLiteral("le\u00eddo"), QStringLiteral("/reg:32")));
  auto lector = CreaLectorRegistroCom(clases::kLectorRegistro);
  ASSERT_TRUE(lector.ok());
  // The test reader ignores trailing "\" of the key, which it takes by value.
  QString clave = kClavePrueba + QStringLiteral("\\\\");
  QString nombre = QStringLiteral("Valor");
  Resultado<QString> r = lector.valor()->GetRegValue(kHive, clave, nombre);
  ASSERT_TRUE(r.ok()) << r.fallo().descripcion.toStdString();
  EXPECT_EQ(r.valor(), QStringLiteral("le\u00eddo"));
  EXPECT_EQ(clave, kClavePrueba + QStringLiteral("\\\\"));
  EXPECT_EQ(nombre, QStringLiteral("Valor"));
}

// The cipher takes its text by reference and empties it when deciphering:
// only a by-reference argument brings that back (the dispatcher would take
// a by-value one as well, into a copy).
TEST(CifradorCom, ElTextoVaPorReferenciaYVuelveConLoQueDejoElComponente) {
  auto cifrador = CreaCifradorCom(clases::kCifrador);
  ASSERT_TRUE(cifrador.ok());
  QString texto = kCifradoVector;
  Resultado<QString> d = cifrador.valor()->EncryptDecrypt(texto, kClaveCifrado, false, 1);
  ASSERT_TRUE(d.ok()) << d.fallo().descripcion.toStdString();
  EXPECT_EQ(d.valor(), kTextoVector);
  EXPECT_TRUE(texto.isEmpty()) << texto.toStdString();
}

TEST(LectorRegistroCom, UnErrorDelComponenteLlegaConSuNumeroYDescripcion) {
  auto lector = CreaLectorRegistroCom(clases::kLectorRegistro);
  ASSERT_TRUE(lector.ok());
  QString clave = kClavePrueba;
  QString nombre = QStringLiteral("DatosServerDos");
  // Raised by the component as its runtime's error 5.
  EsperaFallo(lector.valor()->GetRegValue(QStringLiteral("&H80000001"), clave, nombre),
              errores::kArgumentoNoValido,
              QStringLiteral(
                  "Llamada a procedimiento o argumento no v\u00e1lido: s\u00f3lo se lee HKEY_LOCAL_MACHINE"));
  // A hive that is no number: the dispatcher cannot make the declared Long of it.
  EsperaFallo(lector.valor()->GetRegValue(QStringLiteral("HKLM"), clave, nombre), errores::kTiposNoCoinciden,
              QStringLiteral("No coinciden los tipos: Funciones_ZEFI.cls_Registry.GetRegValue"));
}

TEST(CifradorCom, DescifrarDeshaceCifrarYElTextoQuedaIgual) {
  auto cifrador = Real().Crea<Cifrador>(clases::kCifrador);
  ASSERT_TRUE(cifrador.ok());
  const QString textos[] = {QString(), QStringLiteral("08/10/2013"), kTextoVector, QString(300, u'x'),
                            QStringLiteral("\U0001F600 \u20ac|\"")};
  for (const QString& t : textos) {
    SCOPED_TRACE(t.left(20).toStdString());
    QString texto = t;
    Resultado<QString> c = cifrador.valor()->EncryptDecrypt(texto, kClaveCifrado, true, 1);
    ASSERT_TRUE(c.ok()) << c.fallo().descripcion.toStdString();
    EXPECT_EQ(texto, t);  // enciphering leaves it
    EXPECT_TRUE(c.valor().startsWith(QStringLiteral("PRUEBA:")));
    Resultado<QString> d = Descifra(*cifrador.valor(), c.valor());
    ASSERT_TRUE(d.ok()) << d.fallo().descripcion.toStdString();
    EXPECT_EQ(d.valor(), t);
  }
}

TEST(CifradorCom, CifraYDescifraElVectorConocido) {
  auto cifrador = CreaCifradorCom(clases::kCifrador);
  ASSERT_TRUE(cifrador.ok());
  Resultado<QString> c = Cifra(*cifrador.valor(), kTextoVector);
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c.valor(), kCifradoVector);
  Resultado<QString> d = Descifra(*cifrador.valor(), kCifradoVector);
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d.valor(), kTextoVector);
}

TEST(CifradorCom, LosErroresDelComponenteLleganConSuHresult) {
  auto creado = CreaCifradorCom(clases::kCifrador);
  ASSERT_TRUE(creado.ok());
  Cifrador* cifrador = creado.valor().get();
  const QString claveNoValida =
      QStringLiteral("La clave debe tener 64 d\u00edgitos hexadecimales en min\u00fasculas");
  const QString cifradoNoValido = QStringLiteral("El texto cifrado no es v\u00e1lido");
  EsperaFallo(Cifra(*cifrador, QStringLiteral("x"), kClaveCifrado.toUpper()),
              static_cast<int32_t>(0x80040201), claveNoValida);
  EsperaFallo(Cifra(*cifrador, QStringLiteral("x"), kClaveCifrado.left(62)), static_cast<int32_t>(0x80040201),
              claveNoValida);
  EsperaFallo(Cifra(*cifrador, QStringLiteral("x"), kClaveCifrado, 2), static_cast<int32_t>(0x80040202),
              QStringLiteral("Modo de cifrado no admitido"));
  for (const QString& malo : {QStringLiteral("436E"), QStringLiteral("PRUEBA:4"),
                              QStringLiteral("PRUEBA:436e"), QStringLiteral("PRUEBA:FF")}) {
    SCOPED_TRACE(malo.toStdString());
    EsperaFallo(Descifra(*cifrador, malo), static_cast<int32_t>(0x80040203), cifradoNoValido);
  }
}

TEST(EscritorRegistroCom, LoEscritoReemplazaAlValorAnteriorYElLectorLoLee) {
  auto catalogo = Real();
  auto escritor = catalogo.Crea<EscritorRegistro>(clases::kEscritorRegistro);
  auto lector = catalogo.Crea<LectorRegistro>(clases::kLectorRegistro);
  ASSERT_TRUE(escritor.ok());
  ASSERT_TRUE(lector.ok());
  QString seccion = QStringLiteral("ZEFIPruebaCom");
  QString nombre = QStringLiteral("FechaEncript");
  for (const QString& v : {QStringLiteral("primero"), QStringLiteral("PRUEBA:30|segundo \u00e1\u00f1")}) {
    QString valor = v;
    Estado e = escritor.valor()->WriteRegistry(seccion, nombre, valor);
    ASSERT_TRUE(e.ok()) << e.fallo().descripcion.toStdString();
    EXPECT_EQ(seccion, QStringLiteral("ZEFIPruebaCom"));
    EXPECT_EQ(valor, v);
  }
  Resultado<QString> r = Lee(*lector.valor(), kClavePrueba, nombre);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.valor(), QStringLiteral("PRUEBA:30|segundo \u00e1\u00f1"));
}

TEST(ComponentesCom, UnMiembroQueElObjetoNoTieneDa438) {
  // A reader created from the cipher's class: the object has no GetRegValue.
  auto lector = CreaLectorRegistroCom(clases::kCifrador);
  ASSERT_TRUE(lector.ok());
  EsperaFallo(
      Lee(*lector.valor(), kClavePrueba, QStringLiteral("DatosServerDos")), errores::kObjetoNoAdmite,
      QStringLiteral("El objeto no admite esta propiedad o m\u00e9todo: SEGURIDAD.CCrypto.GetRegValue"));
}

// Members named as the system's, declared otherwise: what the standard
// dispatcher makes of the calls as a late-bound caller makes them.
TEST(ComponentesCom, ElDespachadorEstandarRecibeLasLlamadasComoDeUnLlamadorTardio) {
  const QString variantes = QStringLiteral("ZEFIPrueba.Variantes");
  // GetRegValue is a property there: reached because a call whose result is
  // used is also a property get; it gives Null, which no text can hold.
  auto lector = CreaLectorRegistroCom(variantes);
  ASSERT_TRUE(lector.ok());
  EsperaFallo(Lee(*lector.valor(), kClavePrueba, QStringLiteral("Valor")), errores::kUsoNoValidoNull,
              QStringLiteral("Uso no v\u00e1lido de Null: ZEFIPrueba.Variantes.GetRegValue"));
  // EncryptDecrypt takes a fifth argument there: Wine's dispatcher says the
  // count is wrong (Windows' says the argument is not optional, 449).
  auto cifrador = CreaCifradorCom(variantes);
  ASSERT_TRUE(cifrador.ok());
  EsperaFallo(
      Cifra(*cifrador.valor(), QStringLiteral("x")), errores::kNumeroArgumentos,
      QStringLiteral("N\u00famero de argumentos incorrecto o asignaci\u00f3n de propiedad no v\u00e1lida: "
                     "ZEFIPrueba.Variantes.EncryptDecrypt"));
}

// The box keeps its text; the cause says why, in the terms an
// administrator acts on.
TEST(ComponentesCom, UnaCreacionFallidaDa429ConElHresultYSuSignificado) {
  const struct {
    QString clase;
    QString causa;  // what it holds
  } casos[] = {
      {QStringLiteral("Funciones_ZEFI.cls_NoRegistrada"),
       QStringLiteral("HRESULT 0x800401F3, la clase no est\u00e1 registrada")},
      {QStringLiteral("ZEFIPrueba.Solo64"),
       QStringLiteral(
           "HRESULT 0x80040154, la clase s\u00f3lo est\u00e1 registrada para programas de 64 bits y "
           "este programa es de 32 bits")},
      {QStringLiteral("ZEFIPrueba.SinDespacho"),
       QStringLiteral("HRESULT 0x80004002, el objeto no admite llamadas por nombre (IDispatch)")},
      {QStringLiteral("ZEFIPrueba.Denegado"), QStringLiteral("HRESULT 0x80070005, acceso denegado")},
      // Wine gives access denied for the missing file, Windows 0x8007007E.
      {QStringLiteral("ZEFIPrueba.SinModulo"),
       QStringLiteral("no se encontr\u00f3 el archivo del componente ")},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.clase.toStdString());
    auto r = CreaLectorRegistroCom(c.clase);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.fallo().numero, errores::kNoSePuedeCrearObjeto);
    EXPECT_EQ(r.fallo().descripcion, QStringLiteral("El componente ActiveX no puede crear el objeto"));
    EXPECT_TRUE(r.fallo().causa.contains(c.causa)) << r.fallo().causa.toStdString();
  }
  auto sinModulo = CreaEscritorRegistroCom(QStringLiteral("ZEFIPrueba.SinModulo"));
  ASSERT_FALSE(sinModulo.ok());
  EXPECT_TRUE(sinModulo.fallo().causa.endsWith(QStringLiteral("\\no-existe.dll")))
      << sinModulo.fallo().causa.toStdString();

  // Through the catalog: the box's text, and the class with its cause kept.
  Catalogo catalogo = Real();
  catalogo.Quita(clases::kCifrador);
  catalogo.RegistraConCausa(clases::kCifrador, [] {
    Resultado<std::unique_ptr<Cifrador>> r = CreaCifradorCom(QStringLiteral("ZEFIPrueba.Solo64"));
    return r ? Resultado<std::unique_ptr<Componente>>(std::unique_ptr<Componente>(std::move(r).valor()))
             : Resultado<std::unique_ptr<Componente>>(r.fallo());
  });
  auto r = catalogo.Crea<Cifrador>(clases::kCifrador);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.fallo().descripcion,
            QStringLiteral("El componente ActiveX no puede crear el objeto: SEGURIDAD.CCrypto"));
  ASSERT_EQ(catalogo.CreacionesFallidas().size(), 1);
  EXPECT_TRUE(
      catalogo.CreacionesFallidas()[0].startsWith(QStringLiteral("SEGURIDAD.CCrypto: HRESULT 0x80040154, ")));
}

// The program is 32-bit and the installed system's components are 32-bit
// in-process servers: they load into this very process, no surrogate.
TEST(ComponentesCom, LosComponentesDe32BitsCarganEnElProcesoDelPrograma) {
  EXPECT_EQ(sizeof(void*), 4u);
  auto lector = CreaLectorRegistroCom(clases::kLectorRegistro);
  ASSERT_TRUE(lector.ok()) << lector.fallo().causa.toStdString();
  EXPECT_NE(GetModuleHandleW(L"componentes-prueba.dll"), nullptr);
}

TEST(ComponentesCom, ElCatalogoRealCreaLosCuatroComponentes) {
  auto c = Real();
  EXPECT_TRUE(c.Crea<ServidorSql>(clases::kServidorSql).ok());
  EXPECT_TRUE(c.Crea<LectorRegistro>(clases::kLectorRegistro).ok());
  EXPECT_TRUE(c.Crea<Cifrador>(clases::kCifrador).ok());
  EXPECT_TRUE(c.Crea<EscritorRegistro>(clases::kEscritorRegistro).ok());
}

// Each object leaves the thread's apartment as it found it, and a thread
// already in the multithreaded apartment still gets a working object.
TEST(ComponentesCom, ElApartamentoDelHiloQuedaComoEstaba) {
  std::thread([] {
    {
      auto cifrador = CreaCifradorCom(clases::kCifrador);
      ASSERT_TRUE(cifrador.ok());
      EXPECT_TRUE(Cifra(*cifrador.valor(), QStringLiteral("x")).ok());
    }
    // Uninitialised again: entering another apartment model is allowed.
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    EXPECT_EQ(hr, S_OK);
    if (SUCCEEDED(hr)) CoUninitialize();
  }).join();

  std::thread([] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    {
      auto cifrador = CreaCifradorCom(clases::kCifrador);
      ASSERT_TRUE(cifrador.ok());
      Resultado<QString> c = Cifra(*cifrador.valor(), kTextoVector);
      ASSERT_TRUE(c.ok()) << c.fallo().descripcion.toStdString();
      EXPECT_EQ(c.valor(), kCifradoVector);
      EsperaFallo(Cifra(*cifrador.valor(), QStringLiteral("x"), kClaveCifrado, 2),
                  static_cast<int32_t>(0x80040202), QStringLiteral("Modo de cifrado no admitido"));
    }
    // Still this thread's own apartment.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    CoUninitialize();
    CoUninitialize();
  }).join();
}

TEST(FalloDeLlamada, CadaHresultDaElNumeroQueVeUnLlamadorTardio) {
  const QString miembro = QStringLiteral("Clase.Miembro");
  const struct {
    HRESULT hr;
    int32_t numero;
    QString descripcion;
  } casos[] = {
      {DISP_E_UNKNOWNNAME, errores::kObjetoNoAdmite,
       QStringLiteral("El objeto no admite esta propiedad o m\u00e9todo: Clase.Miembro")},
      {DISP_E_MEMBERNOTFOUND, errores::kObjetoNoAdmite,
       QStringLiteral("El objeto no admite esta propiedad o m\u00e9todo: Clase.Miembro")},
      {DISP_E_TYPEMISMATCH, errores::kTiposNoCoinciden,
       QStringLiteral("No coinciden los tipos: Clase.Miembro")},
      {DISP_E_BADPARAMCOUNT, errores::kNumeroArgumentos,
       QStringLiteral("N\u00famero de argumentos incorrecto o asignaci\u00f3n de propiedad no v\u00e1lida: "
                      "Clase.Miembro")},
      {DISP_E_PARAMNOTOPTIONAL, errores::kArgumentoNoOpcional,
       QStringLiteral("El argumento no es opcional: Clase.Miembro")},
      {E_OUTOFMEMORY, errores::kSinMemoria, QStringLiteral("Memoria insuficiente: Clase.Miembro")},
      {DISP_E_OVERFLOW, errores::kDesbordamiento, QStringLiteral("Desbordamiento: Clase.Miembro")},
      {DISP_E_PARAMNOTFOUND, errores::kArgumentoConNombre,
       QStringLiteral("No se encontr\u00f3 el argumento con nombre: Clase.Miembro")},
      // A local server that went away, between calls or during one.
      {RPC_E_DISCONNECTED, errores::kServidorRemoto,
       QStringLiteral("El equipo servidor remoto no existe o no est\u00e1 disponible: Clase.Miembro")},
      {static_cast<HRESULT>(0x800706BA), errores::kServidorRemoto,
       QStringLiteral("El equipo servidor remoto no existe o no est\u00e1 disponible: Clase.Miembro")},
      // The runtime's own errors keep their number.
      {MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, 53), errores::kArchivoNoEncontrado,
       QStringLiteral("No se ha encontrado el archivo")},
      {MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, 1000), 1000,
       QStringLiteral("Error definido por la aplicaci\u00f3n o el objeto")},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.numero);
    const Fallo f = FalloDeLlamada(c.hr, miembro);
    EXPECT_EQ(f.numero, c.numero);
    EXPECT_EQ(f.descripcion, c.descripcion);
  }
  // Any other HRESULT is the number itself, with a text of the system's.
  const Fallo f = FalloDeLlamada(E_ACCESSDENIED, miembro);
  EXPECT_EQ(f.numero, static_cast<int32_t>(E_ACCESSDENIED));
  EXPECT_FALSE(f.descripcion.isEmpty());
  EXPECT_FALSE(f.descripcion.contains(miembro));
}

TEST(FalloDeExcepcion, ElNumeroSaleDeWCodeODeScodeYLaDescripcionDelComponente) {
  const struct {
    uint16_t wCode;
    HRESULT scode;
    QString descripcion;
    int32_t numero;
    QString esperada;
  } casos[] = {
      {7, 0, QStringLiteral("propia"), 7, QStringLiteral("propia")},
      {0, MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, 9), QStringLiteral("fuera"), 9,
       QStringLiteral("fuera")},
      {0, static_cast<HRESULT>(0x80040201), QStringLiteral("del componente"),
       static_cast<int32_t>(0x80040201), QStringLiteral("del componente")},
      // Without a description, the number's own.
      {0, MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, 13), QString(), errores::kTiposNoCoinciden,
       QStringLiteral("No coinciden los tipos")},
      {5, 0, QString(), errores::kArgumentoNoValido,
       QStringLiteral("Llamada a procedimiento o argumento no v\u00e1lido")},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.numero);
    const Fallo f = FalloDeExcepcion(c.wCode, c.scode, c.descripcion);
    EXPECT_EQ(f.numero, c.numero);
    EXPECT_EQ(f.descripcion, c.esperada);
  }
}

}  // namespace
}  // namespace zefi
