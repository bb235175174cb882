// The dated success and error logs.
#pragma once

#include <QString>
#include <QStringView>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>

#include "platform/entorno.h"

namespace zefi {

struct Contexto;
struct Fallo;

inline constexpr int16_t kLogExito = 1;
inline constexpr int16_t kLogError = 2;

// What the logs took in one program start: the log files that EscribeLog
// added an entry to, Windows-form, each once (letter case ignored), in the
// order of their first entry, which the program names when it ends; and
// whether it was given an error-log entry, whether or not the file took it,
// which the exit status says. Safe from any thread: a program ended by a
// stop reads it from the stop's thread.
class Bitacora {
 public:
  void AnotaLogEscrito(const QString& ruta) {
    std::lock_guard<std::mutex> l(mutex_);
    if (!logsEscritos_.contains(ruta, Qt::CaseInsensitive)) logsEscritos_ << ruta;
  }
  QStringList LogsEscritos() const {
    std::lock_guard<std::mutex> l(mutex_);
    return logsEscritos_;
  }
  void AnotaErrorRegistrado() { errorRegistrado_ = true; }
  bool ErrorRegistrado() const { return errorRegistrado_; }

 private:
  std::atomic<bool> errorRegistrado_{false};
  mutable std::mutex mutex_;
  QStringList logsEscritos_;
};

// Appends one entry "date|time|message" + CR LF to
// carpeta + "LogFileBDAct2_9_6_1-yyyyMMdd.txt" (kind 1) or
// carpeta + "errLogFileBDAct2_9_6_1-yyyyMMdd.txt" (any other kind). An
// entry is one line: each line break inside the message (CR LF, CR, LF, and
// VT, FF, NEL, U+2028, U+2029) is written " ¶ ".
// Best effort: never fails, never tells. A log file that is a link is not
// written through: the host refuses it and writes the entry to a new file
// beside it (Entorno::AgregaArchivo, Entorno::Desvios); a full disk loses
// it. A file that took the entry is noted in bitacora.LogsEscritos(); an
// error-log entry, taken or not, in bitacora.ErrorRegistrado().
void EscribeLog(Entorno& entorno, Bitacora& bitacora, int16_t tipo, const QString& carpeta,
                const QString& mensaje);

// How an operation ends on its failure: its one error-log line, `fallo`
// after `contexto` (Fallo::MensajeLog), in the window's log folder, and
// HayError set.
void RegistraFallo(Contexto& c, const QString& contexto, const Fallo& fallo);
// The same with the context in two parts, `prefijo` then `texto` (a failed
// batch), which go into the entry without being copied.
void RegistraFallo(Contexto& c, QStringView prefijo, QStringView texto, const Fallo& fallo);

// The same entry for a message given in parts, their concatenation: a long
// one (a failed batch's text) is written as it is put on one line and
// encoded, never held whole a second time.
void EscribeLog(Entorno& entorno, Bitacora& bitacora, int16_t tipo, const QString& carpeta,
                std::initializer_list<QStringView> partes);

}  // namespace zefi
