#include "platform/lector_texto.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>

#include "platform/errores.h"

namespace zefi {
namespace {

constexpr qsizetype kBloque = 64 * 1024;

enum class Codificacion { Utf8ConMarca, Utf16LE, Utf16BE, SinMarca };

// What one pass over the bytes tells: the encoding and whether any CR is
// there. Keeps a few counters whatever the file's size, and takes the bytes
// in pieces of any size (a mark or a UTF-8 sequence may be cut between two).
class Examen {
 public:
  void Agrega(QByteArrayView b) {
    if (!decidido_) {
      const qsizetype n = std::min<qsizetype>(3 - inicio_.size(), b.size());
      inicio_ += b.first(n);
      b = b.sliced(n);
      if (inicio_.size() < 3) return;
      Decide();
    }
    Procesa(b);
  }

  // After the last piece.
  void Termina() {
    if (!decidido_) Decide();
  }

  Codificacion codificacion() const { return cod_; }
  // Bytes of the byte-order mark.
  qsizetype marca() const {
    return cod_ == Codificacion::Utf8ConMarca ? 3 : cod_ == Codificacion::SinMarca ? 0 : 2;
  }
  // Without a mark: valid UTF-8 with at least one byte above 0x7F.
  bool esUtf8() const { return utf8Valido_ && faltan_ == 0 && alto_; }
  bool hayCr() const { return hayCr_; }
  // UTF-16 whose last character lacks its second byte.
  bool impar() const {
    return (cod_ == Codificacion::Utf16LE || cod_ == Codificacion::Utf16BE) && total_ % 2;
  }

 private:
  void Decide() {
    decidido_ = true;
    const QByteArray primeros = inicio_;
    if (primeros.startsWith("\xEF\xBB\xBF")) {
      cod_ = Codificacion::Utf8ConMarca;
    } else if (primeros.startsWith("\xFF\xFE")) {
      cod_ = Codificacion::Utf16LE;
    } else if (primeros.startsWith("\xFE\xFF")) {
      cod_ = Codificacion::Utf16BE;
    } else {
      cod_ = Codificacion::SinMarca;
    }
    Procesa(primeros);  // a mark holds no CR, and counts towards a UTF-16 length
  }

  void Procesa(QByteArrayView b) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.data());
    const qsizetype n = b.size();
    if (n == 0) return;  // an empty view may have no data pointer at all
    if (cod_ == Codificacion::Utf16LE || cod_ == Codificacion::Utf16BE) {
      // A CR is the unit 0x000D: 0D 00 in little-endian order, 00 0D in big.
      const bool le = cod_ == Codificacion::Utf16LE;
      const unsigned char primero = le ? 0x0D : 0x00;
      const unsigned char segundo = le ? 0x00 : 0x0D;
      for (qsizetype i = 0; i < n && !hayCr_; ++i) {
        if ((total_ + i) % 2 == 1 && anterior_ == primero && p[i] == segundo) hayCr_ = true;
        anterior_ = p[i];
      }
      total_ += n;
      return;
    }
    if (!hayCr_ && std::memchr(p, '\r', static_cast<size_t>(n)) != nullptr) hayCr_ = true;
    if (cod_ == Codificacion::SinMarca && utf8Valido_) ValidaUtf8(p, n);
  }

  // Well-formed UTF-8 only: no overlong forms, no surrogates, nothing past
  // U+10FFFF. A sequence may go on in the next piece.
  void ValidaUtf8(const unsigned char* p, qsizetype n) {
    qsizetype i = 0;
    while (i < n) {
      if (faltan_ == 0) {
        // ASCII runs go eight bytes at a time.
        while (i + 8 <= n) {
          uint64_t ocho;
          std::memcpy(&ocho, p + i, 8);
          if (ocho & 0x8080808080808080ULL) break;
          i += 8;
        }
        if (i >= n) break;
        const unsigned char c = p[i++];
        if (c < 0x80) continue;
        alto_ = true;
        bajo_ = 0x80;
        tope_ = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
          faltan_ = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
          faltan_ = 2;
          if (c == 0xE0) bajo_ = 0xA0;
          if (c == 0xED) tope_ = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
          faltan_ = 3;
          if (c == 0xF0) bajo_ = 0x90;
          if (c == 0xF4) tope_ = 0x8F;
        } else {
          utf8Valido_ = false;
          return;
        }
      } else {
        const unsigned char c = p[i++];
        if (c < bajo_ || c > tope_) {
          utf8Valido_ = false;
          return;
        }
        --faltan_;
        bajo_ = 0x80;
        tope_ = 0xBF;
      }
    }
  }

  bool decidido_ = false;
  QByteArray inicio_;
  Codificacion cod_ = Codificacion::SinMarca;
  bool hayCr_ = false;
  int64_t total_ = 0;  // UTF-16 only
  unsigned char anterior_ = 0;
  bool utf8Valido_ = true;
  bool alto_ = false;
  int faltan_ = 0;
  unsigned char bajo_ = 0x80;
  unsigned char tope_ = 0xBF;
};

class LectorDecodificado : public LectorLineas {
 public:
  LectorDecodificado(std::unique_ptr<FuenteBytes> fuente, const CodigoPagina& codigo)
      : fuente_(std::move(fuente)), nombreCodigo_(codigo.Nombre()) {}

  bool Fin() override {
    const bool hay = Asegura(1);
    return !hay && fallo_.ok();  // a failure is for LeeLinea to report
  }

  Forma forma() const override { return forma_; }

  Resultado<QString> LeeLinea(qsizetype maximo) override {
    if (!fallo_.ok()) return fallo_.fallo();
    if (!Asegura(1)) {
      if (!fallo_.ok()) return fallo_.fallo();
      return errores::Crea(errores::kEntradaPasaDelFinal);
    }
    const char16_t fin = cortaEnLf_ ? u'\n' : u'\r';
    QString linea;
    for (;;) {
      const qsizetype hasta = texto_.indexOf(QChar(fin), pos_);
      const qsizetype largo = (hasta < 0 ? texto_.size() : hasta) - pos_;
      if (largo > maximo - linea.size()) {
        fallo_ = errores::Crea(errores::kSinEspacioCadenas,
                               QStringLiteral("la l\u00ednea pasa de %1 caracteres").arg(maximo));
        return fallo_.fallo();
      }
      linea += QStringView(texto_).mid(pos_, largo);
      pos_ += largo;
      if (hasta < 0) {
        if (!Asegura(1)) break;  // last line without a line end
        continue;
      }
      ++pos_;
      if (!cortaEnLf_ && Asegura(1) && texto_.at(pos_) == u'\n') ++pos_;
      break;
    }
    if (!fallo_.ok()) return fallo_.fallo();
    return linea;
  }

 private:
  // Makes at least `n` undecoded characters available; false when the data
  // ends first (or a read failed).
  bool Asegura(qsizetype n) {
    if (!examinado_ && !Examina()) return false;
    while (texto_.size() - pos_ < n) {
      if (agotada_ || !fallo_.ok()) return false;
      auto bloque = fuente_->Lee(kBloque);
      if (!bloque.ok()) {
        fallo_ = bloque.fallo();
        return false;
      }
      texto_.remove(0, pos_);
      pos_ = 0;
      QByteArrayView bytes = bloque.valor();
      if (bytes.isEmpty()) {
        agotada_ = true;
        continue;
      }
      const qsizetype salta = std::min(marca_, bytes.size());
      marca_ -= salta;
      texto_ += decodificador_.decode(bytes.sliced(salta));
    }
    return true;
  }

  // The pass over the whole file before the first line: it fixes the
  // encoding and the line end, then the source starts again from its first
  // byte.
  bool Examina() {
    examinado_ = true;
    Examen examen;
    for (;;) {
      auto bloque = fuente_->Lee(kBloque);
      if (!bloque.ok()) {
        fallo_ = bloque.fallo();
        return false;
      }
      if (bloque.valor().isEmpty()) break;
      examen.Agrega(bloque.valor());
    }
    examen.Termina();
    if (examen.impar()) {
      fallo_ = errores::Crea(errores::kEntradaPasaDelFinal,
                             QStringLiteral("el archivo est\u00e1 en UTF-16 y su \u00faltimo car\u00e1cter "
                                            "est\u00e1 incompleto (tiene un n\u00famero impar de bytes)"));
      return false;
    }
    if (Estado e = fuente_->Rebobina(); !e) {
      fallo_ = e;
      return false;
    }
    marca_ = examen.marca();
    cortaEnLf_ = !examen.hayCr();
    forma_.cortaEnLf = cortaEnLf_;
    switch (examen.codificacion()) {
      case Codificacion::Utf8ConMarca:
        decodificador_ = QStringDecoder(QStringConverter::Utf8);
        forma_.codificacion = LectorLineas::CodificacionArchivo::kUtf8ConMarca;
        break;
      case Codificacion::Utf16LE:
        decodificador_ = QStringDecoder(QStringConverter::Utf16LE);
        forma_.codificacion = LectorLineas::CodificacionArchivo::kUtf16LE;
        break;
      case Codificacion::Utf16BE:
        decodificador_ = QStringDecoder(QStringConverter::Utf16BE);
        forma_.codificacion = LectorLineas::CodificacionArchivo::kUtf16BE;
        break;
      case Codificacion::SinMarca:
        if (examen.esUtf8()) {
          decodificador_ = QStringDecoder(QStringConverter::Utf8);
          forma_.codificacion = LectorLineas::CodificacionArchivo::kUtf8;
        } else {
          forma_.codificacion = LectorLineas::CodificacionArchivo::kCodigoPagina;
          decodificador_ = QStringDecoder(nombreCodigo_.constData());
          if (!decodificador_.isValid()) decodificador_ = QStringDecoder("windows-1252");
        }
        break;
    }
    return true;
  }

  std::unique_ptr<FuenteBytes> fuente_;
  QByteArray nombreCodigo_;
  LectorLineas::Forma forma_;
  QStringDecoder decodificador_;
  bool examinado_ = false;
  qsizetype marca_ = 0;  // mark bytes still to skip
  bool cortaEnLf_ = false;
  QString texto_;
  qsizetype pos_ = 0;
  bool agotada_ = false;
  Estado fallo_;
};

}  // namespace

std::unique_ptr<LectorLineas> CreaLectorLineas(std::unique_ptr<FuenteBytes> fuente,
                                               const CodigoPagina& codigo) {
  return std::make_unique<LectorDecodificado>(std::move(fuente), codigo);
}

}  // namespace zefi
