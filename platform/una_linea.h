// Texts from outside the program (a setting's value, a display's name, a
// server's message, a path) written inside one line of its own output: a
// log entry, the closing line, a line of --revisar. The one place that says
// how such a text is kept on one line and how a character that could drive
// a terminal (ESC, BEL, BS, the C1 controls) or hide part of the line is
// shown.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace zefi {

// Appends `texto` to `destino` kept on one line. With an empty `salto`, a
// line break is shown escaped like any other control (see below); with
// one, each line break (CR LF as one, CR, LF, VT, FF, NEL, the line and
// paragraph separators) is written as `salto` and a tab is kept. Every
// other C0 control and DEL is written as "\x1b", a C1 control, a format
// character (bidirectional marks, zero widths) or a lone surrogate as
// "\u0085". A "\" of the text itself is kept as it is. Nothing else is
// copied or allocated but `destino`'s growth, so a caller may reserve it.
// A text given in pieces (the logs' long entries) keeps a CR LF split
// between two of them as one break when the caller skips the LF that
// follows a piece ending in CR.
void AgregaEnUnaLinea(QString& destino, QStringView texto, QStringView salto = {});
QString EnUnaLinea(QStringView texto, QStringView salto = {});

// `bytes` read as UTF-8 and kept on one line as AgregaEnUnaLinea keeps a
// text without `salto` ("\n", "\r", "\t", "\x1b", "\u0085", "\u202e",
// "\u2028"), and a byte that is not part of valid UTF-8 as "\xff".
QString EnUnaLinea(QByteArrayView bytes);

// Whether `bytes` are valid UTF-8 throughout (the empty text is).
bool EsUtf8(QByteArrayView bytes);

}  // namespace zefi
