// Texts from outside the program (a setting's value, a display's name)
// echoed inside one line of its own output.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace zefi {

// `bytes` read as UTF-8 and kept on one line, every character that could
// break or hide part of it shown escaped: a byte that is not part of valid
// UTF-8 as "\xff", the C0 controls and DEL as "\n", "\r", "\t" or "\x1b",
// and the C1 controls, the format characters (bidirectional marks, zero
// widths) and the line and paragraph separators as "\u0085", "\u202e",
// "\u2028". A "\" of the text itself is kept as it is.
QString EnUnaLinea(QByteArrayView bytes);

// The dated logs' rule: `texto` appended to `destino` with each line break
// (CR LF, CR, LF, VT, FF, NEL, U+2028, U+2029) written " ¶ ", so that an
// entry stays one line. A text given in pieces keeps a CR LF split between
// two of them as one break when the caller skips the LF that follows a
// piece ending in CR.
void AgregaEnUnaLinea(QString& destino, QStringView texto);

// Whether `bytes` are valid UTF-8 throughout (the empty text is).
bool EsUtf8(QByteArrayView bytes);

}  // namespace zefi
