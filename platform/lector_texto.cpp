#include "platform/lector_texto.h"

#include <QStringDecoder>

#include "platform/errores.h"

namespace zefi {
namespace {

constexpr qsizetype kBloque = 64 * 1024;

class LectorDecodificado : public LectorLineas {
 public:
  LectorDecodificado(std::unique_ptr<FuenteBytes> fuente, const CodigoPagina& codigo)
      : fuente_(std::move(fuente)), nombreCodigo_(codigo.Nombre()) {}

  bool Fin() override {
    if (!fallo_.ok()) return false;  // let LeeLinea report it
    return !Asegura(1);
  }

  Resultado<QString> LeeLinea() override {
    if (!fallo_.ok()) return fallo_.fallo();
    if (!Asegura(1)) {
      if (!fallo_.ok()) return fallo_.fallo();
      return errores::Crea(errores::kEntradaPasaDelFinal);
    }
    QString linea;
    for (;;) {
      const qsizetype fin = texto_.indexOf(u'\r', pos_);
      if (fin < 0) {
        linea += QStringView(texto_).mid(pos_);
        pos_ = texto_.size();
        if (!Asegura(1)) break;  // last line without a line end
        continue;
      }
      linea += QStringView(texto_).mid(pos_, fin - pos_);
      pos_ = fin + 1;
      if (Asegura(1) && texto_.at(pos_) == u'\n') ++pos_;
      break;
    }
    if (!fallo_.ok()) return fallo_.fallo();
    return linea;
  }

 private:
  // Makes at least `n` undecoded characters available; false when the data
  // ends first (or a read failed).
  bool Asegura(qsizetype n) {
    while (texto_.size() - pos_ < n) {
      if (agotada_ || !fallo_.ok()) return false;
      auto bloque = fuente_->Lee(kBloque);
      if (!bloque.ok()) {
        fallo_ = bloque.fallo();
        return false;
      }
      texto_.remove(0, pos_);
      pos_ = 0;
      QByteArray& bytes = bloque.valor();
      if (bytes.isEmpty()) {
        agotada_ = true;
        if (!decodificador_.isValid()) {
          EligeCodificacion();
          texto_ += decodificador_.decode(pendiente_);
          pendiente_.clear();
        }
        continue;
      }
      if (!decodificador_.isValid()) {
        pendiente_ += bytes;
        if (pendiente_.size() < 3) continue;  // the mark may still be incomplete
        EligeCodificacion();
        bytes = pendiente_;
        pendiente_.clear();
      }
      texto_ += decodificador_.decode(bytes);
    }
    return true;
  }

  void EligeCodificacion() {
    QByteArray& b = pendiente_;
    if (b.startsWith("\xEF\xBB\xBF")) {
      decodificador_ = QStringDecoder(QStringConverter::Utf8);
      b.remove(0, 3);
    } else if (b.startsWith("\xFF\xFE")) {
      decodificador_ = QStringDecoder(QStringConverter::Utf16LE);
      b.remove(0, 2);
    } else if (b.startsWith("\xFE\xFF")) {
      decodificador_ = QStringDecoder(QStringConverter::Utf16BE);
      b.remove(0, 2);
    } else {
      decodificador_ = QStringDecoder(nombreCodigo_.constData());
      if (!decodificador_.isValid()) decodificador_ = QStringDecoder("windows-1252");
    }
  }

  std::unique_ptr<FuenteBytes> fuente_;
  QByteArray nombreCodigo_;
  QStringDecoder decodificador_;
  QByteArray pendiente_;  // bytes read before the encoding is known
  QString texto_;
  qsizetype pos_ = 0;
  bool agotada_ = false;
  Estado fallo_;
};

}  // namespace

std::unique_ptr<LectorLineas> CreaLectorLineas(std::unique_ptr<FuenteBytes> fuente, const CodigoPagina& codigo) {
  return std::make_unique<LectorDecodificado>(std::move(fuente), codigo);
}

}  // namespace zefi
