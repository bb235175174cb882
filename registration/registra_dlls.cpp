#include "registration/registra_dlls.h"

#include <array>

#include "platform/errores.h"
#include "platform/mayusculas.h"
#include "records/log.h"
#include "settings/registros.h"

namespace zefi {
namespace {

constexpr std::array<const char16_t*, 6> kDlls = {
    u"DKEVA.dll",          u"NKEVA.dll",          u"KEVADCotOI0405.dll",
    u"KEVANCotOI0405.dll", u"KEVAUCotOI0405.dll", u"HERRAMIENTAS.dll",
};

// A quote would close the quoted path and a line break would start a new
// command; either lets the registry value change what the batch runs.
// A POSIX shell reads the same quoted text differently: it expands "$" and
// "`", reads "\\" as one "\" (a network path would lose a backslash) and
// does not undo the "%%" written for the command interpreter. The batch is
// the same for every interpreter, so under a shell those texts are refused.
bool CarpetaSegura(const QString& carpeta, TipoInterprete interprete) {
  for (QChar ch : carpeta)
    if (ch == u'"' || ch.unicode() < 0x20 || ch.unicode() == 0x7f) return false;
  if (interprete == TipoInterprete::kShellPosix) {
    for (QChar ch : carpeta)
      if (ch == u'$' || ch == u'`' || ch == u'%') return false;
    if (carpeta.contains(QStringLiteral("\\\\"))) return false;
  }
  return true;
}

Estado Registra(Contexto& c) {
  auto leido = LeeValorRegistro(c, QStringLiteral("PathEjecutables"));
  if (!leido) return leido.fallo();
  const QString ejecutables = MayusculasUnoAUno(leido.valor());

  // Up to and including the last "\" (nothing when there is none), then "Componentes\".
  const QString componentes =
      ejecutables.left(ejecutables.lastIndexOf(u'\\') + 1) + QStringLiteral("Componentes\\");
  c.CarpetaScripts = componentes.left(componentes.indexOf(u'\\') + 1);

  if (!CarpetaSegura(ejecutables, c.entorno.Interprete()))
    return errores::Crea(errores::kNombreArchivoIncorrecto, QStringLiteral("PathEjecutables"));

  // The interpreter expands "%" even inside quotes; "%%" reads back as one.
  QString carpeta = componentes;
  carpeta.replace(u'%', QStringLiteral("%%"));
  QString texto;
  for (const char16_t* dll : kDlls) {
    const QString ruta = u'"' + carpeta + QString::fromUtf16(dll) + u'"';
    texto += QStringLiteral("regsvr32 -u -s ") + ruta + QStringLiteral("\r\n");
    texto += QStringLiteral("regsvr32 -s ") + ruta + QStringLiteral("\r\n");
  }

  const QString lote = c.CarpetaScripts + QStringLiteral("RegDLL.bat");
  if (Estado e = c.entorno.CreaArchivo(lote, texto); !e) return e;

  // The interpreter reads the batch while it runs it, so the host deletes
  // the file (without forcing) only once the interpreter has ended, even
  // when this program has ended first; the start-up does not wait for it.
  return c.entorno.IniciaOculto(lote, /*borrarAlTerminar=*/true);
}

}  // namespace

void RegistraDLLs(Contexto& c) {
  if (Estado e = Registra(c); !e) {
    EscribeLog(c.entorno, kLogError, c.CarpetaLog,
               e.fallo().MensajeLog(QStringLiteral("Error al registrar las DLL's")));
    c.HayError = true;
  }
}

}  // namespace zefi
