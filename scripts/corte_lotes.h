// A script file cut into batches at "GO" and "EXIT" lines, line by line: the
// update run sends what it collects, the check-only start only measures it.
// The server object's own cut of a text (settings/lotes.h) has other rules
// on purpose; see there.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "platform/fallo.h"
#include "platform/lector_texto.h"

namespace zefi {

// The rules of the cut: a "GO" or "EXIT" line in any letter case ends a
// batch; the longest batch SQL Server takes, in characters; the failures of
// a batch too long or holding a NUL, named by their lines.
bool EsSeparador(const QString& linea);
int64_t LargoMaximoLote(int32_t tamPaquete);
Fallo FalloLoteLargo(int64_t inicio, int32_t tamPaquete);
Fallo FalloLoteNulo(int64_t inicio, int64_t linea);

class CorteLotes {
 public:
  // Collects each batch's lines, each followed by CR LF, into `lote`, or
  // only measures them when `lote` is null. The batch limit is that of a
  // connection whose network packets are `tamPaquete` bytes.
  CorteLotes(LectorLineas& lector, int32_t tamPaquete, QString* lote)
      : lector_(lector), tamPaquete_(tamPaquete), maximo_(LargoMaximoLote(tamPaquete)), lote_(lote) {}

  // Reads the first line without asking for the end first: an empty file
  // fails here.
  Estado Empieza() { return LeeSiguiente(); }
  // True while a line waits: the first line of a batch, or a separator.
  bool Queda() const { return actual_.has_value(); }
  // Collects the lines up to the next separator, which stays waiting, or
  // to the end. Nothing (Largo() 0) when a separator was waiting. A batch
  // too long for the server fails before it is held whole, and one holding
  // a NUL at that line; the text collected is then dropped.
  Estado Recoge();
  // Past the waiting line.
  Estado Avanza();

  // The one walk over the file's batches, for the runner and the check-only
  // look-over alike: from the first line to the end, `alLote()` for every
  // batch that is not empty (its text in the `lote` given, when collecting;
  // Largo() and InicioLote() tell it), and `alPaso()` after each batch and
  // each separator line, where the runner moves its bar. The first failure
  // stops it and is given back: a read that fails (an empty file fails at
  // its first line), a batch too long or holding a NUL, or alLote's own.
  template <class AlLote, class AlPaso>
  Estado Recorre(AlLote&& alLote, AlPaso&& alPaso) {
    if (Estado e = Empieza(); !e) return e;
    while (Queda()) {
      if (Estado e = Recoge(); !e) return e;
      if (largo_ > 0) {
        if (Estado e = alLote(); !e) return e;
      } else if (Estado e = Avanza(); !e) {  // past the separator
        return e;
      }
      alPaso();
    }
    return {};
  }

  // The last batch's length, line ends included, and its first line (after
  // a failed read, the line of the batch, or of the read when no batch had
  // begun); the lines and the characters read so far, line ends left out.
  int64_t Largo() const { return largo_; }
  int64_t InicioLote() const { return inicioLote_; }
  int64_t Lineas() const { return lineas_; }
  int64_t Leido() const { return leido_; }

 private:
  // Reads no further into a line than the batch could still take. A
  // separator line always fits.
  Estado LeeSiguiente();
  Fallo Descarta(Fallo f);

  LectorLineas& lector_;
  const int32_t tamPaquete_;
  const int64_t maximo_;  // LargoMaximoLote
  QString* const lote_;
  std::optional<QString> actual_;
  int64_t largo_ = 0;
  int64_t inicioLote_ = 0;
  int64_t lineas_ = 0;
  int64_t leido_ = 0;
};

}  // namespace zefi
