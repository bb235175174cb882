#include "scripts/corte_lotes.h"

#include <algorithm>

#include "platform/errores.h"

namespace zefi {

namespace {
const QString kGo = QStringLiteral("GO");
const QString kExit = QStringLiteral("EXIT");
const QString kFinLinea = QStringLiteral("\r\n");
}  // namespace

// The longest batch that SQL Server takes: 65,536 network packets; in
// characters, half that, since the text travels in UTF-16.
int64_t BytesMaximoLote(int32_t tamPaquete) { return int64_t{65536} * tamPaquete; }
int64_t LargoMaximoLote(int32_t tamPaquete) { return BytesMaximoLote(tamPaquete) / 2; }

Fallo FalloLoteLargo(int64_t inicio, int32_t tamPaquete) {
  return Fallo{errores::kSinEspacioCadenas,
               QStringLiteral("El lote que empieza en la l\u00ednea %1 pasa de %2 bytes, el m\u00e1ximo que "
                              "acepta SQL Server (65536 veces el tama\u00f1o de paquete de red, %3 bytes). "
                              "Div\u00eddalo con l\u00edneas GO.")
                   .arg(inicio)
                   .arg(BytesMaximoLote(tamPaquete))
                   .arg(tamPaquete)};
}

Fallo FalloLoteNulo(int64_t inicio, int64_t linea) {
  return Fallo{errores::kArgumentoNoValido,
               QStringLiteral("El lote que empieza en la l\u00ednea %1 contiene un car\u00e1cter nulo "
                              "(U+0000) en la l\u00ednea %2: no se env\u00eda, porque el servidor lo "
                              "cortar\u00eda all\u00ed.")
                   .arg(inicio)
                   .arg(linea)};
}

bool EsSeparador(const QString& linea) {
  // Upper-casing never shrinks a text to less than half its length, so a
  // longer line cannot become "GO" or "EXIT"; this spares the copy per line.
  const qsizetype n = linea.size();
  if (n > 8) return false;
  // ASCII upper-cases letter by letter; other characters may become ASCII
  // ones or several (U+0131 gives "I", U+00DF "SS"), so they take Qt's way.
  bool ascii = true;
  for (const QChar ch : linea) ascii = ascii && ch.unicode() < 0x80;
  if (ascii) {
    if (n != 2 && n != 4) return false;
    auto mayuscula = [](QChar ch) { return ch >= u'a' && ch <= u'z' ? QChar(ch.unicode() - 0x20) : ch; };
    QChar m[4];
    for (qsizetype i = 0; i < n; ++i) m[i] = mayuscula(linea[i]);
    return n == 2 ? QStringView(m, 2) == kGo : QStringView(m, 4) == kExit;
  }
  const QString mayusculas = linea.toUpper();
  return mayusculas == kGo || mayusculas == kExit;
}

Estado CorteLotes::Recoge() {
  if (lote_) lote_->resize(0);  // keeps the buffer of the longest batch so far
  largo_ = 0;
  inicioLote_ = lineas_;
  while (actual_ && !EsSeparador(*actual_)) {
    if (largo_ + actual_->size() + kFinLinea.size() > maximo_)
      return Descarta(FalloLoteLargo(inicioLote_, tamPaquete_));
    // The driver ends the text at a NUL although it is given the length:
    // the server would run the batch cut short (an UPDATE without its WHERE).
    if (actual_->contains(QChar(u'\0'))) return Descarta(FalloLoteNulo(inicioLote_, lineas_));
    if (lote_) {
      *lote_ += *actual_;
      *lote_ += kFinLinea;
    }
    largo_ += actual_->size() + kFinLinea.size();
    if (Estado e = Avanza(); !e) return e;
  }
  return {};
}

Estado CorteLotes::Avanza() {
  if (lector_.Fin()) {
    actual_.reset();
    return {};
  }
  return LeeSiguiente();
}

Estado CorteLotes::LeeSiguiente() {
  const int64_t cabe = maximo_ - largo_ - kFinLinea.size();
  auto linea = lector_.LeeLinea(std::max<int64_t>(cabe, 8));
  if (!linea) {
    if (largo_ == 0) inicioLote_ = lineas_ + 1;  // no batch yet: the read's own line
    if (linea.fallo().numero != errores::kSinEspacioCadenas) return linea.estado();
    return Descarta(FalloLoteLargo(inicioLote_, tamPaquete_));
  }
  ++lineas_;
  leido_ += linea.valor().size();
  actual_ = std::move(linea).valor();
  return {};
}

// A batch that cannot be sent is not logged either: it is too long for
// that, or its NUL would cut the log line the same way; its line number
// finds it.
Fallo CorteLotes::Descarta(Fallo f) {
  if (lote_) lote_->clear();
  return f;
}

}  // namespace zefi
