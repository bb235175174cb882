#include "console/revision.h"

#include <QStringList>

#include <memory>
#include <utility>
#include <variant>

#include "console/actualizacion.h"
#include "platform/bloqueo.h"
#include "platform/controlador_odbc.h"
#include "platform/entorno_envoltorio.h"
#include "platform/errores.h"
#include "platform/pantalla.h"
#include "platform/sondeo.h"
#include "records/contexto.h"
#include "platform/una_linea.h"
#include "registration/registra_dlls.h"
#include "scripts/ejecuta_script.h"
#include "scripts/revisa_script.h"
#include "settings/registros.h"
#include "settings/verificaciones.h"

namespace zefi {
namespace {

// The host's services for reading; what would be written is kept instead:
// log entries are collected for the report, anything else is refused.
class EntornoSinEscritura : public EntornoEnvoltorio {
 public:
  using EntornoEnvoltorio::EntornoEnvoltorio;

  Estado CreaArchivo(const QString& ruta, const QString&) override { return Rehusa(ruta); }
  Resultado<QString> AgregaArchivo(const QString& ruta, const QString& texto) override {
    // "date|time|message" + CR LF: the message is what the report shows.
    QString mensaje = texto.section(u'|', 2);
    if (mensaje.endsWith(QLatin1String("\r\n"))) mensaje.chop(2);
    entradas_ << mensaje;
    return ruta;
  }
  Estado BorraArchivo(const QString& ruta) override { return Rehusa(ruta); }
  Estado IniciaLote(const QString& ruta, const QByteArray&) override { return Rehusa(ruta); }
  void EsperaLotes(std::chrono::milliseconds) override {}  // it starts none

  // The log entries made since the last call.
  QStringList TomaEntradas() { return std::exchange(entradas_, {}); }

 private:
  static Fallo Rehusa(const QString& ruta) { return errores::Crea(errores::kPermisoDenegado, ruta); }

  QStringList entradas_;
};

// The window as the checks see it: boxes are kept for the report.
class PantallaRevision : public Pantalla {
 public:
  void EstableceEstado(const QString&) override {}
  void EstableceAvance(float valor) override { avance_ = valor; }
  float Avance() const override { return avance_; }
  void EstablecePuntero(Puntero) override {}
  void HabilitaIniciar(bool) override {}
  void HabilitaSalir(bool) override {}
  void MuestraSalir(bool) override {}
  QString Titulo() const override { return kTituloVentana; }
  void ProcesaEventos() override {}
  bool CierrePedido() const override { return false; }
  void MuestraMensaje(const QString& texto, Icono, const QString& = {}) override { cajas_ << texto; }

  QStringList TomaCajas() { return std::exchange(cajas_, {}); }

 private:
  float avance_ = 0;
  QStringList cajas_;
};

// The reader names UTF encodings as such and a code page by its own name.
QString Codificacion(const FormaTexto& forma) {
  if (forma.codificacion.startsWith(QLatin1String("UTF"))) return forma.codificacion;
  return QStringLiteral("c\u00f3digo de p\u00e1gina ") + forma.codificacion;
}

class Revision {
 public:
  Revision(Entorno& entorno, const Catalogo& catalogo, const Ajustes& ajustes,
           const std::function<void(const RenglonRevision&)>& linea)
      : entorno_(entorno), ajustes_(ajustes), linea_(linea), c_(entorno_, bitacora_, catalogo, pantalla_) {}

  int Corre() {
    OtraCorrida();
    if (Componentes()) {
      Registro();
      const bool maquina = Maquina();
      if (maquina) {
        BasesDatos();
      } else {
        nombre_ = "bases_datos";
        Linea(kOmitida,
              QStringLiteral("Bases de datos: no se revisan; el arranque no llegar\u00eda a conectarse."));
      }
      YaAplicada();
      if (Ejecutables()) {
        Script(2, kScriptDos);
        Script(1, kScriptUno);
        Sello();
        CarpetaLog();
      }
      Descarga(c_);
      nombre_ = "desconexion";
      for (const QString& caja : pantalla_.TomaCajas())
        Linea(kAviso, QStringLiteral("Al desconectar: ") + EnUnaLinea(caja, u" / "));
    }
    QString cierre = QStringLiteral("ActualizaZEFI2_9_6_1 --revisar: ");
    const int registrados = arranque_ + corrida_;
    const QString muestran = registrados == 1
                                 ? QStringLiteral("1 de las revisiones muestra")
                                 : QStringLiteral("%1 de las revisiones muestran").arg(registrados);
    if (!detiene_.isEmpty()) {
      cierre += QStringLiteral("la actualizaci\u00f3n no empezar\u00eda (") +
                detiene_.join(QStringLiteral("; ")) + QStringLiteral(")");
    } else if (registrados > 0) {
      cierre += QStringLiteral("la actualizaci\u00f3n empezar\u00eda, pero ") + muestran +
                QStringLiteral(" algo que registrar\u00eda como error");
    } else {
      cierre += QStringLiteral("la actualizaci\u00f3n empezar\u00eda");
    }
    cierre += QStringLiteral(" (salida %1). No se escribi\u00f3 nada.").arg(Salida());
    linea_(RenglonRevision{QStringLiteral("fin"), {}, cierre, Salida()});
    return Salida();
  }

 private:
  static constexpr const char16_t* kBien = u"bien";
  static constexpr const char16_t* kFalla = u"FALLA";
  static constexpr const char16_t* kAviso = u"aviso";
  static constexpr const char16_t* kOmitida = u"omitida";
  static constexpr const char16_t* kNoLlega = u"no llega";

  // The start's own status: that of the first check that would stop it (75
  // another run, 4 a lock that cannot be taken, 2 the start-up), else 1
  // when the start-up or the run would log an error, else 0.
  int Salida() const { return !detiene_.isEmpty() ? salidaDetiene_ : arranque_ + corrida_ > 0 ? 1 : 0; }

  // After a check that would stop the start, the later ones are looked at
  // all the same, but a start would not reach them.
  void Linea(const char16_t* estado, const QString& texto) {
    if (!detiene_.isEmpty()) estado = kNoLlega;
    linea_(RenglonRevision{QString::fromLatin1(nombre_), QString::fromUtf16(estado), texto});
  }
  // A check that a real start would stop at, with `salida`.
  void Detiene(const QString& que, const QString& texto, int salida = 2) {
    Linea(kFalla, texto);
    if (!detiene_.isEmpty()) return;  // not reached: the closing line names the first
    salidaDetiene_ = salida;
    detiene_ << que;
  }
  // What the start-up would log as an error and then go on: its checks,
  // once passed, clear the run's error flag, but the status tells the log.
  void RegistraArranque(const QString& texto) {
    ++arranque_;
    Linea(kFalla, texto);
  }
  // What the run would log as an error: it would end with status 1.
  void RegistraCorrida(const QString& texto) {
    ++corrida_;
    Linea(kFalla, texto);
  }
  // What the start-up would have logged or shown, in one line.
  QString Dicho() {
    QStringList dicho = entorno_.TomaEntradas();
    dicho << pantalla_.TomaCajas();
    for (QString& d : dicho) d = EnUnaLinea(d, u" / ");
    return dicho.join(QStringLiteral(" / "));
  }

  // The installation's lock, asked as a start asks it but without taking
  // it: another run holding it stops a start (75), as does a lock that
  // cannot be taken at all (4).
  void OtraCorrida() {
    nombre_ = "otra_corrida";
    const QString donde = bloqueo::Donde(ajustes_);
    const bloqueo::Vistazo vistazo = bloqueo::EnCurso(ajustes_);
    if (const auto* fallo = std::get_if<Fallo>(&vistazo)) {
      Detiene(QStringLiteral("el bloqueo de la instalaci\u00f3n no se puede tomar"),
              QStringLiteral("Otra corrida: ") + fallo->descripcion +
                  QStringLiteral("; un arranque terminar\u00eda sin hacer nada (salida 4)."),
              4);
      return;
    }
    const auto* ocupado = std::get_if<bloqueo::Ocupado>(&vistazo);
    if (ocupado == nullptr) {
      Linea(kBien, QStringLiteral("Otra corrida: ninguna est\u00e1 en curso (bloqueo ") + donde +
                       QStringLiteral(")."));
      return;
    }
    if (ocupado->ajeno) {
      Detiene(
          QStringLiteral("otro usuario tiene el bloqueo"),
          QStringLiteral("Otra corrida: el bloqueo de la instalaci\u00f3n (") + donde +
              QStringLiteral(") lo tiene ") +
              (ocupado->ajeno->isEmpty() ? QStringLiteral("otro usuario") : *ocupado->ajeno) +
              QStringLiteral(", que no es administrador; un arranque ahora terminar\u00eda sin hacer nada "
                             "(salida 77): cierre la sesi\u00f3n de ese usuario o termine su proceso, o "
                             "reinicie el equipo."));
      return;
    }
    const QString proceso =
        ocupado->proceso ? QStringLiteral(", proceso %1").arg(*ocupado->proceso) : QString();
    Detiene(
        QStringLiteral("otra corrida est\u00e1 en curso") + proceso,
        QStringLiteral("Otra corrida: la actualizaci\u00f3n ya est\u00e1 en curso en esta instalaci\u00f3n "
                       "(bloqueo ") +
            donde + proceso +
            QStringLiteral("); un arranque ahora terminar\u00eda sin hacer nada (salida 75)."),
        75);
  }

  // What the start-up would log and then go on with, one line each.
  void Cambiables(const QList<ComponenteCambiable>& cambiables, const QString& cabeza) {
    for (const ComponenteCambiable& cc : cambiables) {
      ++arranque_;
      Linea(kAviso, cabeza + EnUnaLinea(cc.Texto(true)) +
                        QStringLiteral(" El arranque lo dir\u00eda en el log de errores."));
    }
  }

  bool Componentes() {
    nombre_ = "componentes";
    Cambiables(ServidoresCambiables(c_), QStringLiteral("Componentes: "));
    for (const QString& clase : {clases::kServidorSql, clases::kLectorRegistro}) {
      Estado e = clase == clases::kServidorSql ? Crea(c_.servidor, clase) : Crea(c_.lector, clase);
      if (!e) {
        Detiene(
            QStringLiteral("no se crea ") + clase,
            QStringLiteral("Componente ") + clase + QStringLiteral(": no se crea: ") + e.fallo().descripcion);
        return false;
      }
    }
    Linea(kBien, QStringLiteral("Componentes: se crean ") + clases::kServidorSql + QStringLiteral(" y ") +
                     clases::kLectorRegistro + u'.');
    return true;
  }

  template <class T>
  Estado Crea(std::unique_ptr<T>& destino, const QString& clase) {
    auto objeto = c_.catalogo.template Crea<T>(clase);
    if (!objeto) return objeto.estado();
    destino = std::move(objeto).valor();
    return {};
  }

  // The registration as the start-up would make it, asked instead of done:
  // PathEjecutables read and the folder's bytes judged for the batch, the
  // interpreter found, the batch's place in the drive root (can it be made
  // there and renamed over what is there now). Then the six DLLs, which
  // regsvr32 would miss without the tool ever knowing.
  void Registro() {
    nombre_ = "registro_dll";
    const Estado e = PruebaRegistro(c_);  // sets CarpetaScripts, as RegistraDLLs does
    if (!e) {
      RegistraArranque(QStringLiteral("Registro de las DLL: ") +
                       e.fallo().MensajeLog(QStringLiteral("Error al registrar las DLL's")));
    } else {
      Resultado<QString> interprete = sondeo::Interprete(ajustes_);
      Linea(kBien, QStringLiteral("Registro de las DLL: RegDLL.bat se podr\u00eda escribir en ") +
                       c_.CarpetaScripts + QStringLiteral(" y lo correr\u00eda ") +
                       (interprete ? interprete.valor() : QString()) + u'.');
    }

    nombre_ = "dll_componentes";
    Resultado<QString> leido = LeeValorRegistro(c_, QStringLiteral("PathEjecutables"));
    if (!leido) return;
    const QString componentes = CarpetaComponentesDe(leido.valor());
    QStringList faltan;
    for (const char16_t* dll : kDllsComponentes)
      if (!entorno_.ExisteArchivo(componentes + QString::fromUtf16(dll))) faltan << QString::fromUtf16(dll);
    // The batch would start: the start-up tells these just before.
    if (e) Cambiables(DllsCambiables(c_, componentes), QStringLiteral("DLL de componentes: "));
    if (faltan.isEmpty()) {
      Linea(kBien, QStringLiteral("DLL de componentes: las seis est\u00e1n en ") + componentes + u'.');
    } else {
      // regsvr32 runs silently and nobody reads its outcome: nothing is logged.
      Linea(kAviso, QStringLiteral("DLL de componentes: faltan en ") + componentes + QStringLiteral(": ") +
                        faltan.join(QStringLiteral(", ")) +
                        QStringLiteral("; regsvr32 no las registrar\u00eda, sin que la actualizaci\u00f3n lo "
                                       "sepa ni lo registre."));
    }
  }

  // The run's first step: PathEjecutables read again, for the log folder.
  // When it cannot be read the run logs that and stops there.
  bool Ejecutables() {
    nombre_ = "ejecutables";
    Resultado<QString> leido = LeeValorRegistro(c_, QStringLiteral("PathEjecutables"));
    if (leido) {
      pathEjecutables_ = leido.valor();
      return true;
    }
    RegistraCorrida(QStringLiteral("Actualizaci\u00f3n: ") +
                    leido.fallo().MensajeLog(QStringLiteral("Error en Actualizar")) +
                    QStringLiteral(" (no se aplicar\u00eda ning\u00fan script ni se guardar\u00eda "
                                   "FechaEncript)"));
    return false;
  }

  // The database that the connection record of database `selector` names,
  // read afresh rather than taken from what a check left in CamposServer;
  // empty when it cannot be read.
  QString BaseDelRegistro(int16_t selector) {
    if (!LeeDatosServer(c_, NombreRegistroDe(selector))) return {};
    const Resultado<QString> base = CampoServer(c_, 3);
    return base ? base.valor() : QString();
  }

  bool Maquina() {
    nombre_ = "equipo";
    const bool bien = VerificaNombreMaquina(c_);
    const QString dicho = Dicho();
    if (bien) {
      Linea(kBien, QStringLiteral("Equipo: este equipo es ") + c_.MaquinaServidor +
                       QStringLiteral(", el servidor de la base de datos dos (DatosServerDos)."));
      baseDos_ = BaseDelRegistro(2);
      return true;
    }
    if (!dicho.isEmpty()) {
      Detiene(QStringLiteral("fall\u00f3 la verificaci\u00f3n del equipo"),
              QStringLiteral("Equipo: ") + dicho);
    } else {
      Resultado<QString> equipo = entorno_.NombreEquipo();
      Detiene(QStringLiteral("este equipo no es el servidor de la base de datos dos"),
              QStringLiteral("Equipo: este equipo es ") + (equipo ? equipo.valor() : QString()) +
                  QStringLiteral(", pero el servidor de la base de datos dos (DatosServerDos) es ") +
                  c_.MaquinaServidor + u'.');
    }
    return false;
  }

  void BasesDatos() {
    nombre_ = "bases_datos";
    const bool bien = VerificaNombreBasesDatos(c_);
    const QString dicho = Dicho();
    if (bien) {
      const QString baseUno = BaseDelRegistro(1);
      Linea(kBien, QStringLiteral("Bases de datos: el login en ") + c_.ServidorDos +
                       QStringLiteral(" funciona") + ConControlador() + QStringLiteral(" y existen ") + baseDos_ +
                       QStringLiteral(" (dos) y ") + baseUno + QStringLiteral(" (uno)."));
      conectado_ = true;
      return;
    }
    // The box names the missing database by its name; a log line says what else failed.
    QString que = dicho.startsWith(QLatin1String("No se encuentra la base de datos "))
                      ? dicho.section(QStringLiteral(" / "), 0, 0)
                      : QStringLiteral("fall\u00f3 la verificaci\u00f3n de las bases de datos");
    que[0] = que[0].toLower();
    Detiene(que, QStringLiteral("Bases de datos: ") + dicho);
  }

  // Read only once the databases were found: the start-up's connection.
  void YaAplicada() {
    nombre_ = "aplicada";
    EstadoAplicada estado;
    const char16_t* resultado = kOmitida;
    QString texto = QStringLiteral("Aplicada: no se revisa; se lee en las dos bases de datos, que no pasaron su revisi\u00f3n.");
    if (conectado_) {
      estado = BuscaAplicada(c_);
      resultado = estado.dos.aplicada && estado.uno.aplicada ? kBien : kAviso;
      texto = QStringLiteral("Aplicada: ") + TextoAplicada(estado);
    }
    if (!detiene_.isEmpty()) resultado = kNoLlega;
    RenglonRevision r{QString::fromLatin1(nombre_), QString::fromUtf16(resultado), texto};
    r.aplicada = estado;
    linea_(r);
  }

  // The driver the login used, which the settings' template names.
  QString ConControlador() const {
    const QString controlador = controlador_odbc::Nombre(ajustes_.plantillaOdbc);
    return controlador.isEmpty() ? QString() : QStringLiteral(" con el controlador ODBC ") + controlador;
  }

  void Script(int16_t selector, const QString& nombre) {
    nombre_ = selector == 2 ? "script_dos" : "script_uno";
    const QString ruta = c_.CarpetaScripts + nombre;
    const QString base = selector == 2 ? QStringLiteral("dos") : QStringLiteral("uno");
    const int32_t paquete =
        conectado_ && c_.servidor ? c_.servidor->NetPacketSize() : ServidorSql::kTamPaqueteRedPorDefecto;
    const ExamenScript r = ExaminaScript(entorno_, ruta, paquete);
    const QString cabeza = QStringLiteral("Script de la base de datos %1: ").arg(base) + ruta;
    if (!r.existe) {
      Linea(kAviso,
            cabeza + QStringLiteral(" no est\u00e1; se aplicar\u00eda el script incluido en el programa."));
      return;
    }
    QString forma;
    if (!r.forma.codificacion.isEmpty())
      forma = QStringLiteral(", ") + Codificacion(r.forma) +
              (r.lineas == 0     ? QString()
               : r.forma.finEnLf ? QStringLiteral(", l\u00edneas terminadas en LF")
                                 : QStringLiteral(", l\u00edneas terminadas en CR LF o CR"));
    const QString cuenta =
        QStringLiteral(", %1 l\u00edneas, %2 lotes").arg(r.lineas).arg(r.lotes) +
        (r.lotes > 0 ? QStringLiteral(", el m\u00e1s largo de %1 caracteres (l\u00ednea %2)")
                           .arg(r.loteMasLargo)
                           .arg(r.lineaLoteMasLargo)
                     : QString());
    if (r.rechazo) {
      RegistraCorrida(cabeza + forma + cuenta +
                      QStringLiteral(" antes; la actualizaci\u00f3n no seguir\u00eda: ") +
                      r.rechazo->MensajeLog(QStringLiteral("Error al ejecutar el Query")));
      return;
    }
    Linea(kBien, cabeza + forma + cuenta + u'.');
    // The run logs the same as an error line and goes on, so it ends 1.
    if (const QStringList& otros = r.otros; !otros.isEmpty()) {
      ++corrida_;
      Linea(kAviso, cabeza + QStringLiteral(": lo pueden cambiar, adem\u00e1s de los administradores, ") +
                        EnUnaLinea(otros.join(QStringLiteral(", ")), u" / ") +
                        QStringLiteral("; se aplicar\u00eda igual, con esta l\u00ednea en el log de errores. "
                                       "LEAME.txt dice c\u00f3mo cerrarlo."));
    }
  }

  void Sello() {
    nombre_ = "fecha_encriptada";
    Estado e = sondeo::SelloAlmacenable(ajustes_);
    if (e) {
      for (const QString& clase : {clases::kCifrador, clases::kEscritorRegistro}) {
        auto creado = clase == clases::kCifrador ? c_.catalogo.Crea<Cifrador>(clase).estado()
                                                 : c_.catalogo.Crea<EscritorRegistro>(clase).estado();
        if (!creado) {
          e = creado;
          break;
        }
      }
    }
    if (!e) {
      RegistraCorrida(QStringLiteral("Fecha encriptada: no se podr\u00eda guardar FechaEncript: ") +
                      e.fallo().descripcion);
      return;
    }
    Linea(kBien, QStringLiteral("Fecha encriptada: FechaEncript se podr\u00eda guardar."));
  }

  // A log entry that cannot be written is lost and nobody is told: the
  // run's status does not change.
  void CarpetaLog() {
    nombre_ = "carpeta_logs";
    const QString carpeta = CarpetaLogDe(pathEjecutables_);
    if (Estado e = sondeo::CarpetaAdmiteArchivos(ajustes_, carpeta); !e) {
      Linea(kAviso, QStringLiteral("Carpeta de logs: ") + carpeta +
                        QStringLiteral(" no admite archivos nuevos; los logs se perder\u00edan, sin que la "
                                       "actualizaci\u00f3n lo tome como error: ") +
                        e.fallo().descripcion);
      return;
    }
    Linea(kBien, QStringLiteral("Carpeta de logs: ") + carpeta + QStringLiteral(" admite archivos nuevos."));
  }

  EntornoSinEscritura entorno_;
  Bitacora bitacora_;  // its own: nothing it logs is the program start's
  const Ajustes& ajustes_;
  const std::function<void(const RenglonRevision&)>& linea_;
  const char* nombre_ = "";  // the check being made
  PantallaRevision pantalla_;
  Contexto c_;

  QString pathEjecutables_;
  QString baseDos_;
  bool conectado_ = false;
  QStringList detiene_;
  int salidaDetiene_ = 2;
  int arranque_ = 0;  // errors the start-up would log
  int corrida_ = 0;   // errors the run would log
};

}  // namespace

QString RenglonRevision::Texto() const {
  if (resultado.isEmpty()) return texto;
  return QStringLiteral("[%1] ").arg(resultado, -7) + texto;
}

int Revisa(Entorno& entorno, const Catalogo& catalogo, const Ajustes& ajustes,
           const std::function<void(const RenglonRevision&)>& renglon) {
  Revision revision(entorno, catalogo, ajustes, renglon);
  return revision.Corre();
}

}  // namespace zefi
