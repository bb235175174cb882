#include "settings/verificaciones.h"

#include <memory>

#include "platform/catalogo.h"
#include "platform/claves.h"
#include "platform/pantalla.h"
#include "records/log.h"
#include "settings/registros.h"

namespace zefi {

namespace {

const QString kRegistroDos = QStringLiteral("DatosServerDos");
const QString kRegistroUno = QStringLiteral("DatosServerUno");

// The computer's name as a 255-blank buffer would hold it: blanks at both
// ends do not count.
QString SinBlancos(const QString& s) {
  qsizetype a = 0, b = s.size();
  while (a < b && s[a] == u' ') ++a;
  while (b > a && s[b - 1] == u' ') --b;
  return s.mid(a, b - a);
}

// Looks a database up through a fresh collection; both are released here.
Estado BuscaBase(Contexto& c, const QString& nombre) {
  Resultado<std::unique_ptr<BasesDatos>> bases = c.servidor->Databases();
  if (!bases) return bases.estado();
  Resultado<std::unique_ptr<BaseDatos>> base = bases.valor()->Item(nombre);
  if (!base) return base.estado();
  (void)base.valor()->Name();  // the lookup succeeding is the test
  return {};
}

}  // namespace

bool VerificaNombreMaquina(Contexto& c) {
  auto falla = [&c](const Fallo& f) {
    RegistraFallo(c, QStringLiteral("Error al verificar el nombre de la m\u00e1quian"), f);
    return false;
  };
  Resultado<QString> equipo = c.entorno.NombreEquipo();
  if (!equipo) return falla(equipo.fallo());
  if (Estado e = LeeDatosServer(c, kRegistroDos); !e) return falla(e.fallo());
  Resultado<QString> servidor = CampoServer(c, 0);
  if (!servidor) return falla(servidor.fallo());
  c.ServidorDos = servidor.valor();
  const qsizetype barra = c.ServidorDos.indexOf(u'\\');
  c.MaquinaServidor = barra < 0 ? c.ServidorDos : c.ServidorDos.left(barra);
  if (SinBlancos(equipo.valor()).left(255).toUpper() == c.MaquinaServidor.toUpper()) return true;
  c.OtraMaquina = equipo.valor();
  return false;
}

bool VerificaNombreBasesDatos(Contexto& c) {
  std::unique_ptr<Cifrador> cifrador;
  QString clave;
  auto comprueba = [&]() -> Estado {
    Resultado<std::unique_ptr<Cifrador>> creado = c.catalogo.Crea<Cifrador>(clases::kCifrador);
    if (!creado) return creado.estado();
    cifrador = std::move(creado.valor());
    if (Estado e = LeeDatosServer(c, kRegistroDos); !e) return e;
    if (Resultado<QString> campo = CampoServer(c, 2); !campo) return campo.estado();
    Resultado<QString> plano = cifrador->EncryptDecrypt(c.CamposServer[2], claves::Registros(), false, 1);
    if (!plano) return plano.estado();
    c.CamposServer[2] = plano.valor();
    clave = plano.valor();
    Resultado<QString> servidor = CampoServer(c, 0);
    if (!servidor) return servidor.estado();
    Resultado<QString> login = CampoServer(c, 1);
    if (!login) return login.estado();
    if (!c.servidor) return errores::Crea(errores::kNoSePuedeCrearObjeto, clases::kServidorSql);
    if (Estado e = c.servidor->Connect(servidor.valor(), login.valor(), clave); !e) return e;
    for (const QString& registro : {kRegistroDos, kRegistroUno}) {
      if (registro == kRegistroUno)
        if (Estado e = LeeDatosServer(c, kRegistroUno); !e) return e;
      Resultado<QString> nombre = CampoServer(c, 3);
      if (!nombre) return nombre.estado();
      if (Estado e = BuscaBase(c, nombre.valor()); !e) return e;
    }
    return {};
  };
  const Estado resultado = comprueba();
  cifrador.reset();
  // Once record one has replaced record two, this is the password's last
  // holder; while record two is still in CamposServer, it stays there.
  if (clave.isDetached()) claves::Borra(clave);
  if (resultado.ok()) return true;

  const Fallo& f = resultado.fallo();
  if (f.numero == kBaseDatosNoEncontrada) {
    const Resultado<QString> nombre = CampoServer(c, 3);
    c.pantalla.MuestraMensaje(
        QStringLiteral("No se encuentra la base de datos ") + (nombre ? nombre.valor() : QString()) +
            QStringLiteral("\r\nNo se realizar\u00e1 la actualizacion en la base de datos"),
        Icono::Critico);
    return false;
  }
  // The password went to the connection only, so the description is logged
  // as the server or the driver wrote it.
  RegistraFallo(c, QStringLiteral("Error al verificar las bases de datos"), f);
  return false;
}

}  // namespace zefi
