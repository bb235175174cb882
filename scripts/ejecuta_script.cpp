#include "scripts/ejecuta_script.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/errores.h"
#include "records/log.h"
#include "scripts/ejecucion.h"
#include "scripts/script_manual.h"

namespace zefi {

namespace {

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

// A script that users other than administration may change is sent all
// the same, with record two's login: the error log says so, once. The box
// does not change; the exit status follows the log, as for any error line.
// Asked of the file as opened for the run: what is checked is what is sent.
void AvisaSiOtrosPuedenCambiar(Contexto& c, const QString& ruta, LectorLineas& lector) {
  const QStringList otros = lector.OtrosQuePuedenCambiar();
  if (otros.isEmpty()) return;
  EscribeLog(c.entorno, c.bitacora, kLogError, c.CarpetaLog,
             QStringLiteral("Aviso: el script ") + ruta +
                 QStringLiteral(" lo pueden cambiar, adem\u00e1s de los administradores, ") +
                 otros.join(QStringLiteral(", ")) +
                 QStringLiteral("; se ejecut\u00f3 igual. LEAME.txt dice c\u00f3mo cerrarlo."));
}

class Recorrido {
 public:
  Recorrido(Contexto& c, const QString& ruta, int16_t selector) : c_(c), ruta_(ruta), selector_(selector) {}

  // Steps 2 to 8: everything after the file test. On failure `lote` holds
  // the batch text as far as it had been collected.
  Estado Ejecuta() {
    auto base = NombreBaseDatos(c_, selector_);
    if (!base) return base.estado();
    const int32_t tamPaquete =
        c_.servidor ? c_.servidor->NetPacketSize() : ServidorSql::kTamPaqueteRedPorDefecto;
    c_.pantalla.EstableceAvance(EsUno() ? 50 : 1);

    auto abierto = c_.entorno.AbreLectura(ruta_);
    if (!abierto) return abierto.estado();
    lector_ = std::move(abierto.valor());
    AvisaSiOtrosPuedenCambiar(c_, ruta_, *lector_);
    auto longitud = c_.entorno.LongitudArchivo(ruta_);
    if (!longitud) return longitud.estado();
    escala_ = Escala(longitud.valor());

    CorteLotes corte(*lector_, tamPaquete, &lote);
    return corte.Recorre(
        [&] {
          ++numero;
          Estado e = EjecutaEnBase(c_, base.valor(), lote, ruta_, corte.InicioLote());
          fallaEnvio = !e;
          return e;
        },
        [&] { PasoAvance(corte.Leido()); });
  }

  // The number of the batch that failed: the one handed over last, or the
  // next one when the cut itself stopped.
  int LoteFallido() const { return fallaEnvio ? numero : numero + 1; }

  QString lote;

 private:
  bool EsUno() const { return selector_ == 1; }

  void PasoAvance(int64_t leido) {
    const int16_t p = CalculaAvance(c_, escala_.total, escala_.Leido(leido), 50);
    c_.pantalla.ProcesaEventos();
    c_.pantalla.EstableceAvance(p);
    if (EsUno()) c_.pantalla.EstableceAvance(c_.pantalla.Avance() + 50);
  }

  Contexto& c_;
  const QString& ruta_;
  const int16_t selector_;
  std::unique_ptr<LectorLineas> lector_;
  Escala escala_{0};
  int numero = 0;  // batches handed over
  bool fallaEnvio = false;
};

}  // namespace

void EjecutaScript(Contexto& c, const QString& ruta, int16_t selector) {
  c.SelectorEnCurso = selector;
  Contexto::ResultadoBase& resultado = c.ResultadoDe(selector);
  if (!ExisteArchivo(c, ruta)) {
    // After a stop no fallback starts.
    if (!Omite(c)) {
      resultado.empezada = resultado.incluido = true;
      EjecutaScriptManual(c, selector);
    }
    return;
  }
  resultado.empezada = true;
  QString lote;
  Estado e;
  int fallido = 0;
  {
    Recorrido recorrido(c, ruta, selector);  // the file stays open only while it is read
    e = recorrido.Ejecuta();
    lote = std::move(recorrido.lote);
    fallido = recorrido.LoteFallido();
  }
  if (e) return;
  // A batch not sent, or cancelled, for a stop: the run writes the stop's line.
  if (e.fallo().numero == errores::kInterrupcion) return;
  if (EsTolerado(e.fallo().numero)) {
    if (!Omite(c)) {
      resultado.incluido = true;
      resultado.tolerado = e.fallo().numero;
      EjecutaScriptManual(c, selector);
    }
    return;
  }
  resultado.loteFallido = fallido;
  resultado.error = e.fallo().numero;
  // The batch's lines as they were read, without the end of its last one:
  // the log writes the breaks between them as " ¶ ".
  // The batch goes into the entry as it is, without a copy: it may be as
  // long as the server takes.
  if (lote.endsWith(QStringLiteral("\r\n"))) lote.chop(2);
  RegistraFallo(c, u"Error al ejecutar el Query: ", lote, e.fallo());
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
