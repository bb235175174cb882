/*
 * Scans a text line by line with two offsets, the start of the open batch and that of the next
 * line, and cuts a view at each separator line.
 */
#include "settings/lotes.h"

namespace zefi {

namespace {

bool EsBlanco(QChar c) { return c == u' ' || c == u'\t'; }

bool EsSeparador(QStringView linea) {
  qsizetype fin = linea.size();
  while (fin > 0 && EsBlanco(linea[fin - 1])) --fin;
  return fin == 2 && linea.first(2).compare(u"GO", Qt::CaseInsensitive) == 0;
}

bool SoloEspacios(QStringView trozo) {
  for (QChar c : trozo)
    if (!EsBlanco(c) && c != u'\r' && c != u'\n') return false;
  return true;
}

}  // namespace

std::optional<QStringView> CortePorGo::Siguiente() {
  while (inicioLinea_ < todo_.size()) {
    const qsizetype lf = todo_.indexOf(u'\n', inicioLinea_);
    qsizetype finTexto = lf < 0 ? todo_.size() : lf;  // end of the line's text
    const qsizetype siguiente = lf < 0 ? todo_.size() : lf + 1;
    // The test keeps `lf - 1` inside this line; for an empty first line it would be -1.
    if (lf > inicioLinea_ && todo_[lf - 1] == u'\r') --finTexto;
    const qsizetype inicioLinea = inicioLinea_;
    inicioLinea_ = siguiente;
    if (EsSeparador(todo_.sliced(inicioLinea, finTexto - inicioLinea))) {
      // For "A\nGO\nB" this is offset 0, length 2 ("A\n"); the next batch starts at 5.
      const QStringView lote = todo_.sliced(inicioLote_, inicioLinea - inicioLote_);
      inicioLote_ = siguiente;
      if (!SoloEspacios(lote)) return lote;
    }
  }
  if (terminado_) return std::nullopt;
  // Set before the tail is returned; otherwise later calls would repeat it and `PartePorGo` would
  // never end.
  terminado_ = true;
  const QStringView resto = todo_.sliced(inicioLote_);
  if (SoloEspacios(resto)) return std::nullopt;
  return resto;
}

QStringList PartePorGo(const QString& texto) {
  QStringList lotes;
  CortePorGo corte(texto);
  while (std::optional<QStringView> lote = corte.Siguiente()) lotes << lote->toString();
  return lotes;
}

}  // namespace zefi
