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

QStringList PartePorGo(const QString& texto) {
  QStringList lotes;
  const QStringView todo(texto);
  qsizetype inicioLote = 0;
  qsizetype inicioLinea = 0;
  while (inicioLinea < todo.size()) {
    qsizetype lf = todo.indexOf(u'\n', inicioLinea);
    qsizetype finTexto = lf < 0 ? todo.size() : lf;  // end of the line's text
    qsizetype siguiente = lf < 0 ? todo.size() : lf + 1;
    if (lf > inicioLinea && todo[lf - 1] == u'\r') --finTexto;
    if (EsSeparador(todo.sliced(inicioLinea, finTexto - inicioLinea))) {
      const QStringView lote = todo.sliced(inicioLote, inicioLinea - inicioLote);
      if (!SoloEspacios(lote)) lotes << lote.toString();
      inicioLote = siguiente;
    }
    inicioLinea = siguiente;
  }
  const QStringView resto = todo.sliced(inicioLote);
  if (!SoloEspacios(resto)) lotes << resto.toString();
  return lotes;
}

}  // namespace zefi
