// Upper-casing as the system's own string functions do it: each character
// becomes its one upper-case character (Unicode's simple mapping), so the
// text keeps its length and a path keeps naming the same folder ("Straße"
// gives "STRAßE", not "STRASSE"). Characters without one stay as they are.
#pragma once

#include <QString>

namespace zefi {

QString MayusculasUnoAUno(const QString& texto);

}  // namespace zefi
