// Cuts a SQL text into the batches between its "GO" separator lines, as
// ExecuteImmediate runs them. The script runner cuts its files with a walk
// of its own (scripts/corte_lotes.h), on purpose: its lines are the line
// reader's (a lone CR ends one), "EXIT" ends a batch too and blanks after
// "GO" do not, and it streams a file with bounded reads and limits, where
// this one hands out views into a text held whole.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace zefi {

// Line ends are CR LF and a lone LF; a lone CR is ordinary text. A line is a
// separator when its text, upper-cased and without trailing blanks (spaces
// and tabs), is "GO"; the last line counts too when it has no line end.
// Blanks before "GO" make it an ordinary line. Each batch is the exact text
// between separator lines, the line end before a separator included. A
// batch made only of blanks and line ends is left out, so an empty text, a
// text of separators only or a separator at either end gives no empty batch.
QStringList PartePorGo(const QString& texto);

// The same batches one by one, as views into the text, which must outlive
// the object: a text without separators is handed on without a copy.
class CortePorGo {
 public:
  explicit CortePorGo(QStringView texto) : todo_(texto) {}
  // The next batch; nothing after the last.
  std::optional<QStringView> Siguiente();

 private:
  QStringView todo_;
  qsizetype inicioLote_ = 0;
  qsizetype inicioLinea_ = 0;
  bool terminado_ = false;
};

}  // namespace zefi
