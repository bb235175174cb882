// PartePorGo on any text: every batch is a non-blank run of whole lines of
// the input, with no separator line inside, and what lies between batches
// is only separator lines and blanks.
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

#include "exige.h"
#include "settings/lotes.h"

namespace {

bool EsBlanco(QChar c) { return c == u' ' || c == u'\t'; }

bool SoloBlancos(QStringView s) {
  for (QChar c : s)
    if (!EsBlanco(c) && c != u'\r' && c != u'\n') return false;
  return true;
}

// `linea` with its LF, when it has one; a CR counts as a line end only before it.
bool EsSeparador(QStringView linea) {
  if (linea.endsWith(u"\r\n"))
    linea.chop(2);
  else if (linea.endsWith(u'\n'))
    linea.chop(1);
  while (!linea.isEmpty() && EsBlanco(linea.back())) linea.chop(1);
  return linea.toString().toUpper() == QStringLiteral("GO");
}

// Lines as cut after each LF, which stays in the line.
QList<QStringView> Lineas(QStringView s) {
  QList<QStringView> r;
  qsizetype desde = 0;
  while (desde < s.size()) {
    const qsizetype lf = s.indexOf(u'\n', desde);
    const qsizetype fin = lf < 0 ? s.size() : lf + 1;
    r << s.sliced(desde, fin - desde);
    desde = fin;
  }
  return r;
}

bool HuecoValido(QStringView hueco) {
  for (QStringView l : Lineas(hueco))
    if (!SoloBlancos(l) && !EsSeparador(l)) return false;
  return true;
}

// True at the start or end of the text and right after a LF.
bool FinDeLinea(QStringView s, qsizetype i) { return i == 0 || i == s.size() || s[i - 1] == u'\n'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t largo) {
  const QString texto =
      QString::fromUtf8(reinterpret_cast<const char*>(datos), static_cast<qsizetype>(largo));
  const QStringList lotes = zefi::PartePorGo(texto);

  qsizetype pos = 0;
  for (const QString& lote : lotes) {
    ZEFI_EXIGE(!SoloBlancos(lote), lote);
    for (QStringView l : Lineas(lote)) ZEFI_EXIGE(!EsSeparador(l), lote);
    // The batch is whole lines after the previous one; between them only
    // separators and blanks. Anchoring at line boundaries keeps this search
    // exact once the checks above hold.
    qsizetype en = texto.indexOf(lote, pos);
    while (en >= 0 && !(FinDeLinea(texto, en) && FinDeLinea(texto, en + lote.size()) &&
                        HuecoValido(QStringView(texto).sliced(pos, en - pos))))
      en = texto.indexOf(lote, en + 1);
    ZEFI_EXIGE(en >= 0, QStringLiteral("lote fuera de lugar: ") + lote);
    pos = en + lote.size();
  }
  ZEFI_EXIGE(HuecoValido(QStringView(texto).sliced(pos)), QStringLiteral("contenido perdido al final"));
  return 0;
}
