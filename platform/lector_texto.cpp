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
      const qsizetype n = std::min<qsizetype>(kMuestra - inicio_.size(), b.size());
      inicio_ += b.first(n);
      b = b.sliced(n);
      if (inicio_.size() < kMuestra) return;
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
  qsizetype marca() const { return marca_; }
  // Without a mark: valid UTF-8 with at least one byte above 0x7F.
  bool esUtf8() const { return utf8Valido_ && faltan_ == 0 && alto_; }
  // Without a mark: no byte above 0x7F.
  bool esAscii() const { return cod_ == Codificacion::SinMarca && utf8Valido_ && faltan_ == 0 && !alto_; }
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
      marca_ = 3;
    } else if (primeros.startsWith("\xFF\xFE")) {
      cod_ = Codificacion::Utf16LE;
      marca_ = 2;
    } else if (primeros.startsWith("\xFE\xFF")) {
      cod_ = Codificacion::Utf16BE;
      marca_ = 2;
    } else if (Utf16SinMarca(primeros, 1)) {
      cod_ = Codificacion::Utf16LE;
    } else if (Utf16SinMarca(primeros, 0)) {
      cod_ = Codificacion::Utf16BE;
    } else {
      cod_ = Codificacion::SinMarca;
    }
    Procesa(primeros);  // a mark holds no CR, and counts towards a UTF-16 length
  }

  // ASCII text in UTF-16 without a mark: the byte at each position of
  // `paridadNul` is 0, every other byte is ASCII and never 0. Read as 8-bit
  // text it would reach the driver as NULs, which end the statement there.
  static bool Utf16SinMarca(QByteArrayView b, qsizetype paridadNul) {
    if (b.size() < 2) return false;
    for (qsizetype i = 0; i < b.size(); ++i) {
      const auto c = static_cast<unsigned char>(b[i]);
      if (i % 2 == paridadNul ? c != 0 : (c == 0 || c > 0x7F)) return false;
    }
    return true;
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

  // Bytes looked at before the encoding is fixed.
  static constexpr qsizetype kMuestra = 1024;

  bool decidido_ = false;
  QByteArray inicio_;
  Codificacion cod_ = Codificacion::SinMarca;
  qsizetype marca_ = 0;
  bool hayCr_ = false;
  int64_t total_ = 0;  // UTF-16 only
  unsigned char anterior_ = 0;
  bool utf8Valido_ = true;
  bool alto_ = false;
  int faltan_ = 0;
  unsigned char bajo_ = 0x80;
  unsigned char tope_ = 0xBF;
};

// Whether the code page reads bytes 0x00 to 0x7F as the ASCII characters.
bool GuardaAscii(const char* nombre) {
  QByteArray ascii(0x80, '\0');
  for (int i = 0; i < 0x80; ++i) ascii[i] = static_cast<char>(i);
  QStringDecoder decodificador(nombre);
  const QString texto = decodificador.decode(ascii);
  return !decodificador.hasError() && texto == QLatin1StringView(ascii);
}

class LectorDecodificado : public LectorLineas, public ConForma {
 public:
  LectorDecodificado(std::unique_ptr<FuenteBytes> fuente, const CodigoPagina& codigo)
      : fuente_(std::move(fuente)), nombreCodigo_(codigo.Nombre()) {}

  bool Fin() override {
    const bool hay = Asegura(1);
    return !hay && fallo_.ok();  // a failure is for LeeLinea to report
  }

  FormaTexto Forma() const override { return forma_; }

  QStringList OtrosQuePuedenCambiar() override { return fuente_->OtrosQuePuedenCambiar(); }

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
      if (soloAscii_)
        texto_ += QLatin1StringView(bytes.sliced(salta));
      else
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
    marca_ = examen.marca();
    cortaEnLf_ = !examen.hayCr();
    const QString sinMarca = marca_ == 0 ? QStringLiteral(" sin marca") : QString();
    switch (examen.codificacion()) {
      case Codificacion::Utf8ConMarca:
        decodificador_ = QStringDecoder(QStringConverter::Utf8);
        forma_.codificacion = QStringLiteral("UTF-8 con marca");
        break;
      case Codificacion::Utf16LE:
        decodificador_ = QStringDecoder(QStringConverter::Utf16LE);
        forma_.codificacion = QStringLiteral("UTF-16LE") + sinMarca;
        break;
      case Codificacion::Utf16BE:
        decodificador_ = QStringDecoder(QStringConverter::Utf16BE);
        forma_.codificacion = QStringLiteral("UTF-16BE") + sinMarca;
        break;
      case Codificacion::SinMarca:
        if (examen.esUtf8()) {
          decodificador_ = QStringDecoder(QStringConverter::Utf8);
          forma_.codificacion = QStringLiteral("UTF-8");
        } else {
          QByteArray nombre = nombreCodigo_;
          decodificador_ = QStringDecoder(nombre.constData());
          if (!decodificador_.isValid()) {
            nombre = "windows-1252";
            decodificador_ = QStringDecoder(nombre.constData());
          }
          forma_.codificacion = QString::fromLatin1(nombre);
          // ASCII text reads the same in any code page that keeps ASCII, and
          // Latin-1 is the cheapest way to widen it.
          soloAscii_ = examen.esAscii() && GuardaAscii(nombre.constData());
        }
        break;
    }
    forma_.finEnLf = cortaEnLf_;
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
    return true;
  }

  std::unique_ptr<FuenteBytes> fuente_;
  QByteArray nombreCodigo_;
  QStringDecoder decodificador_;
  bool examinado_ = false;
  qsizetype marca_ = 0;  // mark bytes still to skip
  bool cortaEnLf_ = false;
  bool soloAscii_ = false;  // every byte below 0x80, in a code page that keeps ASCII
  QString texto_;
  qsizetype pos_ = 0;
  bool agotada_ = false;
  Estado fallo_;
  FormaTexto forma_;
};

}  // namespace

FormaTexto FormaDe(const LectorLineas& lector) {
  const auto* conForma = dynamic_cast<const ConForma*>(&lector);
  return conForma ? conForma->Forma() : FormaTexto{};
}

std::unique_ptr<LectorLineas> CreaLectorLineas(std::unique_ptr<FuenteBytes> fuente,
                                               const CodigoPagina& codigo) {
  return std::make_unique<LectorDecodificado>(std::move(fuente), codigo);
}

}  // namespace zefi
