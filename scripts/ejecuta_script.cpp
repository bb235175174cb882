#include "scripts/ejecuta_script.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "platform/errores.h"
#include "records/log.h"
#include "scripts/ejecucion.h"
#include "scripts/script_manual.h"

namespace zefi {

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

namespace {
const QString kGo = QStringLiteral("GO");
const QString kExit = QStringLiteral("EXIT");
}  // namespace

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

namespace {

const QString kFinLinea = QStringLiteral("\r\n");

// Server errors after which the embedded script takes over the database.
bool EsTolerado(int32_t numero) {
  return numero == 4928 || numero == 2705 || numero == 2627 || numero == 547;
}

// Half-way values go to the even neighbour, whatever the rounding mode.
double RedondeaPar(double x) {
  const double abajo = std::floor(x);
  const double resto = x - abajo;
  if (resto > 0.5) return abajo + 1;
  if (resto < 0.5) return abajo;
  return std::fmod(abajo, 2.0) == 0 ? abajo : abajo + 1;
}

// Brings a byte length and a character count into the 32-bit range that
// CalculaAvance takes. Past 2 GiB both are divided by the same factor, so
// the bar still moves in proportion instead of overflowing.
struct Escala {
  explicit Escala(int64_t longitud) {
    constexpr int64_t kMaximo = std::numeric_limits<int32_t>::max();
    if (longitud > kMaximo) factor = longitud / kMaximo + 1;
    total = static_cast<int32_t>(std::max<int64_t>(longitud, 0) / factor);
  }
  int32_t Leido(int64_t leido) const {
    return static_cast<int32_t>(std::min<int64_t>(leido / factor, std::numeric_limits<int32_t>::max()));
  }
  int64_t factor = 1;
  int32_t total = 0;
};

class Recorrido {
 public:
  Recorrido(Contexto& c, const QString& ruta, int16_t selector) : c_(c), ruta_(ruta), selector_(selector) {}

  // Steps 2 to 8: everything after the file test. On failure `lote` holds
  // the batch text as far as it had been collected.
  Estado Ejecuta() {
    auto base = NombreBaseDatos(c_, selector_);
    if (!base) return base.estado();
    tamPaquete_ = c_.servidor ? c_.servidor->NetPacketSize() : ServidorSql::kTamPaqueteRedPorDefecto;
    c_.pantalla.EstableceAvance(EsUno() ? 50 : 1);

    auto abierto = c_.entorno.AbreLectura(ruta_);
    if (!abierto) return abierto.estado();
    lector_ = std::move(abierto.valor());
    auto longitud = c_.entorno.LongitudArchivo(ruta_);
    if (!longitud) return longitud.estado();
    escala_ = Escala(longitud.valor());

    if (Estado e = LeeSiguiente(); !e) return e;
    while (actual_) {
      lote.resize(0);  // keeps the buffer of the longest batch so far
      inicioLote_ = lineas_;
      while (actual_ && !EsSeparador(*actual_)) {
        if (lote.size() + actual_->size() + kFinLinea.size() > LargoMaximoLote(tamPaquete_))
          return LoteDemasiadoLargo();
        if (actual_->contains(QChar(u'\0'))) return LoteConNulo();
        lote += *actual_;
        lote += kFinLinea;
        if (Estado e = Avanza(); !e) return e;
      }
      if (!lote.isEmpty()) {
        if (Estado e = EjecutaEnBase(c_, base.valor(), lote); !e) return e;
      } else if (Estado e = Avanza(); !e) {  // past the separator
        return e;
      }
      PasoAvance();
    }
    return {};
  }

  QString lote;

 private:
  bool EsUno() const { return selector_ == 1; }

  // Reads no further into a line than the batch could still take, so a
  // batch too long for the server fails before it is held whole. A
  // separator line always fits.
  Estado LeeSiguiente() {
    const int64_t cabe = LargoMaximoLote(tamPaquete_) - lote.size() - kFinLinea.size();
    auto linea = lector_->LeeLinea(std::max<int64_t>(cabe, 8));
    if (!linea) {
      if (linea.fallo().numero != errores::kSinEspacioCadenas) return linea.estado();
      if (lote.isEmpty()) inicioLote_ = lineas_ + 1;
      return LoteDemasiadoLargo();
    }
    ++lineas_;
    leido_ += linea.valor().size();
    actual_ = std::move(linea).valor();
    return {};
  }

  // The batch is not logged: it is too long for that too, and the line
  // number finds it.
  Fallo LoteDemasiadoLargo() {
    lote.clear();
    return FalloLoteLargo(inicioLote_, tamPaquete_);
  }

  // The driver ends the text at a NUL although it is given the length: the
  // server would run the batch cut short (an UPDATE without its WHERE). Not
  // logged either, for the NUL would cut the log line the same way.
  Fallo LoteConNulo() {
    lote.clear();
    return FalloLoteNulo(inicioLote_, lineas_);
  }

  Estado Avanza() {
    if (lector_->Fin()) {
      actual_.reset();
      return {};
    }
    return LeeSiguiente();
  }

  void PasoAvance() {
    const int16_t p = CalculaAvance(c_, escala_.total, escala_.Leido(leido_), 50);
    c_.pantalla.ProcesaEventos();
    c_.pantalla.EstableceAvance(p);
    if (EsUno()) c_.pantalla.EstableceAvance(c_.pantalla.Avance() + 50);
  }

  Contexto& c_;
  const QString& ruta_;
  const int16_t selector_;
  std::unique_ptr<LectorLineas> lector_;
  Escala escala_{0};
  std::optional<QString> actual_;
  int64_t leido_ = 0;
  int32_t tamPaquete_ = ServidorSql::kTamPaqueteRedPorDefecto;
  int64_t lineas_ = 0;      // lines read so far
  int64_t inicioLote_ = 0;  // number of the first line of the batch being collected
};

}  // namespace

void EjecutaScript(Contexto& c, const QString& ruta, int16_t selector) {
  if (!ExisteArchivo(c, ruta)) {
    EjecutaScriptManual(c, selector);
    return;
  }
  QString lote;
  Estado e;
  {
    Recorrido recorrido(c, ruta, selector);  // the file stays open only while it is read
    e = recorrido.Ejecuta();
    lote = std::move(recorrido.lote);
  }
  if (e) return;
  if (EsTolerado(e.fallo().numero)) {
    EjecutaScriptManual(c, selector);
    return;
  }
  c.HayError = true;
  EscribeLog(c.entorno, kLogError, c.CarpetaLog,
             e.fallo().MensajeLog(QStringLiteral("Error al ejecutar el Query: ") + lote));
}

bool ExisteArchivo(Contexto& c, const QString& ruta) { return c.entorno.ExisteArchivo(ruta); }

int16_t CalculaAvance(Contexto& c, int32_t total, int32_t leido, int16_t span) {
  if (total < 1) return 1;
  const double x = RedondeaPar(static_cast<double>(leido) / static_cast<double>(total) * span);
  if (!(x >= std::numeric_limits<int16_t>::min() && x <= std::numeric_limits<int16_t>::max())) {
    c.pantalla.MuestraMensaje(errores::Descripcion(errores::kDesbordamiento), Icono::Informacion);
    return 0;
  }
  auto resultado = static_cast<int16_t>(x);
  if (resultado > span) resultado = span;
  if (resultado < 1) resultado = 1;
  return resultado;
}

}  // namespace zefi
