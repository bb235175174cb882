#include "registration/registra_dlls.h"

#include <QByteArray>

#include "platform/errores.h"
#include "platform/mayusculas.h"
#include "records/log.h"
#include "settings/registros.h"

namespace zefi {
namespace {

// Judged on the bytes that the interpreter will read, not on the text: in
// some code pages a character that is harmless as text is written as a
// quote or a "$". A quote would close the quoted path and a line break
// would start a new command; either lets the registry value change what
// the batch runs. A POSIX shell reads the same quoted text differently: it
// expands "$" and "`" (and "!" when interactive), reads "\\" as one "\" (a
// network path would lose a backslash) and does not undo the "%%" written
// for the command interpreter. The batch is the same for every
// interpreter, so under a shell those bytes are refused.
bool CarpetaSegura(const QByteArray& carpeta, TipoInterprete interprete) {
  for (char ch : carpeta) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == '"' || b < 0x20 || b == 0x7f) return false;
    if (interprete == TipoInterprete::kShellPosix && (b == '$' || b == '`' || b == '%' || b == '!')) return false;
  }
  return interprete != TipoInterprete::kShellPosix || !carpeta.contains("\\\\");
}

// The folder of `ruta` without its final backslash (a drive's root keeps it).
QString CarpetaDe(const QString& ruta) {
  QString carpeta = ruta.left(ruta.lastIndexOf(u'\\') + 1);
  while (carpeta.size() > 3 && carpeta.endsWith(u'\\')) carpeta.chop(1);
  return carpeta;
}

// `archivos`, then their folders, as the host tells who else may change
// them; those already told this start are skipped, and noted now.
QList<ComponenteCambiable> Cambiables(Contexto& c, const QStringList& archivos) {
  QStringList carpetas;
  for (const QString& archivo : archivos) {
    const QString carpeta = CarpetaDe(archivo);
    if (!carpeta.isEmpty() && !carpetas.contains(carpeta, Qt::CaseInsensitive)) carpetas << carpeta;
  }
  QList<ComponenteCambiable> r;
  auto mira = [&](const QString& ruta, bool carpeta) {
    if (c.ComponentesAvisados.contains(ruta, Qt::CaseInsensitive)) return;
    const QStringList otros = c.entorno.OtrosQuePuedenCambiar(ruta);
    if (otros.isEmpty()) return;
    c.ComponentesAvisados << ruta;
    r << ComponenteCambiable{ruta, carpeta, otros};
  };
  for (const QString& archivo : archivos) mira(archivo, false);
  for (const QString& carpeta : carpetas) mira(carpeta, true);
  return r;
}

void Avisa(Contexto& c, const QList<ComponenteCambiable>& cambiables) {
  for (const ComponenteCambiable& cc : cambiables)
    EscribeLog(c.entorno, c.bitacora, kLogError, c.CarpetaLog, QStringLiteral("Aviso: ") + cc.Texto());
}

// Both the start-up's registration and the check-only start's look at it:
// only the last step differs.
enum class Modo { kInicia, kPrueba };

Estado Registra(Contexto& c, Modo modo) {
  auto leido = LeeValorRegistro(c, QStringLiteral("PathEjecutables"));
  if (!leido) return leido.fallo();
  const QString ejecutables = MayusculasUnoAUno(leido.valor());
  const QString componentes = CarpetaComponentesDe(ejecutables);
  c.CarpetaScripts = CarpetaScriptsDe(ejecutables);

  // A character that the interpreter's code page lacks is refused as well:
  // written as "?" it would name another folder.
  const auto bytesEjecutables = c.entorno.CodificaLote(ejecutables);
  auto carpeta = c.entorno.CodificaLote(componentes);
  if (!bytesEjecutables || !carpeta || !CarpetaSegura(*bytesEjecutables, c.entorno.Interprete()))
    return errores::Crea(errores::kNombreArchivoIncorrecto, QStringLiteral("PathEjecutables"));

  // regsvr32 as the host names it: a full path is quoted, and held to the
  // same rules as the folder.
  const QString nombreRegsvr32 = c.entorno.Regsvr32();
  // The bare name is ASCII, written as such in every code page, as the DLLs' names.
  auto regsvr32 = nombreRegsvr32 == QLatin1String("regsvr32") ? std::optional<QByteArray>("regsvr32")
                                                              : c.entorno.CodificaLote(nombreRegsvr32);
  if (!regsvr32 || !CarpetaSegura(*regsvr32, c.entorno.Interprete()))
    return errores::Crea(errores::kNombreArchivoIncorrecto, nombreRegsvr32);

  // The interpreter expands "%" even inside quotes; "%%" reads back as one.
  carpeta->replace("%", "%%");
  if (regsvr32->contains('\\') || regsvr32->contains('/'))
    *regsvr32 = '"' + regsvr32->replace("%", "%%") + '"';
  QByteArray lote;
  for (const char16_t* dll : kDllsComponentes) {
    // The names are ASCII: the same bytes in every code page the batch may use.
    const QByteArray ruta = '"' + *carpeta + QString::fromUtf16(dll).toLatin1() + '"';
    lote += *regsvr32 + " -u -s " + ruta + "\r\n";
    lote += *regsvr32 + " -s " + ruta + "\r\n";
  }

  // The interpreter reads the batch while it runs it, so the host deletes
  // the file (without forcing) only once the interpreter has ended, which
  // the program waits for before it ends; the start-up does not wait.
  const QString ruta = c.CarpetaScripts + QStringLiteral("RegDLL.bat");
  if (modo == Modo::kPrueba) return c.entorno.PruebaLote(ruta);
  // regsvr32 runs each DLL's own code as administrator.
  Avisa(c, DllsCambiables(c, componentes));
  return c.entorno.IniciaLote(ruta, lote);
}

}  // namespace

QString ComponenteCambiable::Texto(bool revision) const {
  const QString quienes = otros.join(QStringLiteral(", "));
  if (carpeta)
    return QStringLiteral("en la carpeta ") + ruta +
           QStringLiteral(" pueden poner o quitar archivos, adem\u00e1s de los administradores, ") + quienes +
           (revision ? QStringLiteral("; sus componentes se usar\u00edan igual, como administrador. ")
                     : QStringLiteral("; sus componentes se usan igual, como administrador. ")) +
           QStringLiteral("LEAME.txt dice c\u00f3mo cerrarla.");
  return QStringLiteral("el componente ") + ruta +
         QStringLiteral(" lo pueden cambiar, adem\u00e1s de los administradores, ") + quienes +
         (revision ? QStringLiteral("; se usar\u00eda igual, como administrador. ")
                   : QStringLiteral("; se usa igual, como administrador. ")) +
         QStringLiteral("LEAME.txt dice c\u00f3mo cerrarlo.");
}

QList<ComponenteCambiable> ServidoresCambiables(Contexto& c) {
  return Cambiables(c, c.catalogo.ArchivosServidores());
}

QList<ComponenteCambiable> DllsCambiables(Contexto& c, const QString& componentes) {
  QStringList archivos;
  for (const char16_t* dll : kDllsComponentes) archivos << componentes + QString::fromUtf16(dll);
  return Cambiables(c, archivos);
}

void AvisaServidoresCambiables(Contexto& c) { Avisa(c, ServidoresCambiables(c)); }

QString CarpetaComponentesDe(const QString& pathEjecutables) {
  const QString ejecutables = pathEjecutables.toUpper();
  // Up to and including the last "\" (nothing when there is none), then "Componentes\".
  return ejecutables.left(ejecutables.lastIndexOf(u'\\') + 1) + QStringLiteral("Componentes\\");
}

QString CarpetaScriptsDe(const QString& pathEjecutables) {
  const QString componentes = CarpetaComponentesDe(pathEjecutables);
  return componentes.left(componentes.indexOf(u'\\') + 1);
}

void RegistraDLLs(Contexto& c) {
  if (Estado e = Registra(c, Modo::kInicia); !e)
    RegistraFallo(c, QStringLiteral("Error al registrar las DLL's"), e.fallo());
}

Estado PruebaRegistro(Contexto& c) { return Registra(c, Modo::kPrueba); }

}  // namespace zefi
