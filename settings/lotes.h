// Cuts a SQL text into the batches between its "GO" separator lines, as
// ExecuteImmediate runs them.
#pragma once

#include <QString>
#include <QStringList>

namespace zefi {

// Line ends are CR LF and a lone LF; a lone CR is ordinary text. A line is a
// separator when its text, upper-cased and without trailing blanks (spaces
// and tabs), is "GO"; the last line counts too when it has no line end.
// Blanks before "GO" make it an ordinary line. Each batch is the exact text
// between separator lines, the line end before a separator included. A
// batch made only of blanks and line ends is left out, so an empty text, a
// text of separators only or a separator at either end gives no empty batch.
QStringList PartePorGo(const QString& texto);

}  // namespace zefi
