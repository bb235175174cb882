// LeeDatosServer on any record text: the fields joined with "|" give the
// text back, an empty text gives no field, and CampoServer reaches exactly
// the fields there are.
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "exige.h"
#include "fakes/componentes_falsos.h"
#include "fakes/entorno_memoria.h"
#include "fakes/pantalla_falsa.h"
#include "settings/registros.h"

// Runs one input through LeeDatosServer and then probes CampoServer over the resulting fields,
// with a fresh world each time so that no input affects the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t largo) {
  // Invalid UTF-8 becomes replacement characters, so the checks compare with this decoded text,
  // not with the raw input bytes.
  const QString texto =
      QString::fromUtf8(reinterpret_cast<const char*>(datos), static_cast<qsizetype>(largo));
  auto escena = std::make_shared<zefi::pruebas::Escena>();
  escena->registro.insert(QStringLiteral("DatosServerDos"), texto);
  const zefi::Catalogo catalogo = zefi::pruebas::CatalogoFalso(escena);
  zefi::EntornoMemoria entorno;
  zefi::pruebas::PantallaFalsa pantalla;
  zefi::Bitacora bitacora;
  zefi::Contexto c(entorno, bitacora, catalogo, pantalla);
  c.lector = std::make_unique<zefi::pruebas::LectorFalso>(escena);
  // A leftover field shows that the read replaces the old list, even when the record is empty.
  c.CamposServer = QStringList{QStringLiteral("viejo")};

  const zefi::Estado e = zefi::LeeDatosServer(c, QStringLiteral("DatosServerDos"));
  ZEFI_EXIGE(e.ok(), e.fallo().descripcion);
  // Joining no fields and joining one empty field both give an empty text, so this case checks the
  // list itself.
  if (texto.isEmpty()) {
    ZEFI_EXIGE(c.CamposServer.isEmpty(), c.CamposServer.join(u'|'));
  } else {
    ZEFI_EXIGE(c.CamposServer.join(u'|') == texto, c.CamposServer.join(u'|'));
    // The join alone would also accept an unsplit "a|b"; the count demands two fields there, and
    // three for "a||b".
    ZEFI_EXIGE(c.CamposServer.size() == texto.count(u'|') + 1, texto);
  }
  // Runs one index past each end; with no fields, both -1 and 0 must fail.
  for (int i = -1; i <= c.CamposServer.size(); ++i) {
    const auto campo = zefi::CampoServer(c, i);
    const bool existe = i >= 0 && i < c.CamposServer.size();
    ZEFI_EXIGE(campo.ok() == existe, QString::number(i));
    if (existe) ZEFI_EXIGE(!campo.valor().contains(u'|'), campo.valor());
  }
  return 0;
}
