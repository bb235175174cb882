// The dated success and error logs.
#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <initializer_list>

#include "platform/entorno.h"

namespace zefi {

inline constexpr int16_t kLogExito = 1;
inline constexpr int16_t kLogError = 2;

// Appends one entry "date|time|message" + CR LF to
// carpeta + "LogFileBDAct2_9_6_1-yyyyMMdd.txt" (kind 1) or
// carpeta + "errLogFileBDAct2_9_6_1-yyyyMMdd.txt" (any other kind). An
// entry is one line: each line break inside the message (CR LF, CR, LF, and
// VT, FF, NEL, U+2028, U+2029) is written " ¶ ".
// Best effort: never fails, never tells. A log file that is a link is not
// written through: the host refuses it and writes the entry to a new file
// beside it (Entorno::AgregaArchivo, Entorno::Desvios); a full disk loses
// it. A file that took the entry is noted in entorno.LogsEscritos(); an
// error-log entry, taken or not, in entorno.ErrorRegistrado().
void EscribeLog(Entorno& entorno, int16_t tipo, const QString& carpeta, const QString& mensaje);

// The same entry for a message given in parts, their concatenation: a long
// one (a failed batch's text) is written as it is put on one line and
// encoded, never held whole a second time.
void EscribeLog(Entorno& entorno, int16_t tipo, const QString& carpeta,
                std::initializer_list<QStringView> partes);

}  // namespace zefi
