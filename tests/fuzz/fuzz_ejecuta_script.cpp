// EjecutaScript on any script file, for both databases against the fake
// server: the batches executed are the file's content lines, each with
// CR LF, cut at every separator line and never holding one; no empty batch
// runs, and the bar stays within the database's half. A batch holding
// U+0000 is never sent: the file stops there with one logged failure.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "exige.h"
#include "fakes/componentes_falsos.h"
#include "fakes/entorno_memoria.h"
#include "fakes/pantalla_falsa.h"
#include "records/contexto.h"
#include "scripts/ejecuta_script.h"

namespace {

using zefi::pruebas::Escena;

bool EsSeparador(const QString& linea) {
  const QString m = linea.toUpper();
  return m == QStringLiteral("GO") || m == QStringLiteral("EXIT");
}

// The file's lines as the host reads them, through a reader of its own;
// nothing when the file cannot be read (a UTF-16 file of odd length).
std::optional<QStringList> LineasDe(const QByteArray& bytes) {
  zefi::EntornoMemoria e;
  const QString ruta = QStringLiteral("C:\\a.sql");
  e.PonArchivo(ruta, bytes);
  auto lector = e.AbreLectura(ruta);
  ZEFI_EXIGE(lector.ok(), QStringLiteral("no se abre"));
  QStringList r;
  while (!lector.valor()->Fin()) {
    auto l = lector.valor()->LeeLinea();
    if (!l.ok()) {
      ZEFI_EXIGE(r.isEmpty(), l.fallo().descripcion);
      return std::nullopt;
    }
    r << l.valor();
  }
  return r;
}

void Comprueba(const QByteArray& bytes, int16_t selector) {
  const QString base = QStringLiteral("Base");
  auto escena = std::make_shared<Escena>();
  escena->registro.insert(selector == 2 ? QStringLiteral("DatosServerDos") : QStringLiteral("DatosServerUno"),
                          QStringLiteral("SRV|sa|x|") + base);
  escena->basesDatos = {base};
  const zefi::Catalogo catalogo = zefi::pruebas::CatalogoFalso(escena);
  zefi::EntornoMemoria entorno;
  zefi::pruebas::PantallaFalsa pantalla;
  zefi::Bitacora bitacora;
  zefi::Contexto c(entorno, bitacora, catalogo, pantalla);
  c.servidor = std::make_unique<zefi::pruebas::ServidorFalso>(escena);
  c.lector = std::make_unique<zefi::pruebas::LectorFalso>(escena);
  c.CarpetaLog = QStringLiteral("C:\\Log\\");
  entorno.PonCarpeta(c.CarpetaLog);
  const QString ruta = QStringLiteral("C:\\") + (selector == 2 ? zefi::kScriptDos : zefi::kScriptUno);
  entorno.PonArchivo(ruta, bytes);

  zefi::EjecutaScript(c, ruta, selector);

  const QStringList lineas = LineasDe(bytes).value_or(QStringList());
  QStringList lotes;
  for (const QString& e : escena->Ejecutados()) {
    ZEFI_EXIGE(e.startsWith(base + u'|'), e);
    lotes << e.mid(base.size() + 1);
  }
  if (lineas.isEmpty()) {  // no first line, or none readable: a logged failure, nothing run
    ZEFI_EXIGE(c.HayError && lotes.isEmpty(), QStringLiteral("archivo sin l\u00edneas"));
    return;
  }
  QString logs;
  for (const QString& a : entorno.Archivos())
    if (a.startsWith(c.CarpetaLog)) logs += entorno.Texto(a);

  QString esperado;
  qsizetype tramos = 0;  // runs of content lines sent: those before the first one holding a NUL
  bool enTramo = false, conNulo = false;
  QString tramo;
  const auto cierra = [&] {
    if (enTramo && !conNulo) {
      if (tramo.contains(QChar(u'\0'))) {
        conNulo = true;
      } else {
        ++tramos;
        esperado += tramo;
      }
    }
    tramo.clear();
    enTramo = false;
  };
  for (const QString& l : lineas) {
    if (EsSeparador(l)) {
      cierra();
      continue;
    }
    enTramo = true;
    tramo += l + QStringLiteral("\r\n");
  }
  cierra();
  if (conNulo) {
    ZEFI_EXIGE(c.HayError && logs.count(QStringLiteral("(U+0000)")) == 1, logs);
  } else {
    ZEFI_EXIGE(!c.HayError, logs);
  }
  ZEFI_EXIGE(lotes.size() == tramos, QStringLiteral("%1 lotes, %2 tramos").arg(lotes.size()).arg(tramos));
  for (const QString& lote : lotes) {
    ZEFI_EXIGE(lote.endsWith(QStringLiteral("\r\n")), lote);
    QStringList partes = lote.split(QStringLiteral("\r\n"));
    partes.removeLast();
    for (const QString& p : partes) {
      ZEFI_EXIGE(!p.contains(u'\r'), lote);
      ZEFI_EXIGE(!EsSeparador(p), lote);
    }
  }
  ZEFI_EXIGE(lotes.join(QString()) == esperado,
             QStringLiteral("los lotes no son las l\u00edneas del archivo"));

  // Database two: 1, then p per step. Database one: 50, then p and p + 50
  // per step (no repaint in between, so only p + 50 shows). p is in 1..50.
  const std::vector<float>& a = pantalla.avances;
  ZEFI_EXIGE(!a.empty() && a.front() == (selector == 2 ? 1 : 50), QString::number(a.size()));
  const size_t paso = selector == 2 ? 1 : 2;
  ZEFI_EXIGE((a.size() - 1) % paso == 0, QString::number(a.size()));
  for (size_t i = 1; i < a.size(); i += paso) {
    ZEFI_EXIGE(a[i] >= 1 && a[i] <= 50 && a[i] == static_cast<int>(a[i]), QString::number(a[i]));
    if (paso == 2) ZEFI_EXIGE(a[i + 1] == a[i] + 50, QString::number(a[i + 1]));
  }
  ZEFI_EXIGE(pantalla.mensajes.empty(), pantalla.mensajes.front().texto);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t largo) {
  const QByteArray bytes(reinterpret_cast<const char*>(datos), static_cast<qsizetype>(largo));
  Comprueba(bytes, 2);
  Comprueba(bytes, 1);
  return 0;
}
