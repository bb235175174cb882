/*
 * Finds the driver name in a connection string with one regular expression and returns it in the
 * local 8-bit encoding.
 */
#include "platform/controlador_odbc.h"

#include <QRegularExpression>

namespace zefi::controlador_odbc {

QByteArray Nombre(const QString& plantilla) {
  // Keywords are case-insensitive; a value in braces may hold ';'.
  static const QRegularExpression driver(QStringLiteral(R"((?:^|;)\s*DRIVER\s*=\s*(\{[^}]*\}|[^;]*))"),
                                         QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = driver.match(plantilla);
  if (!m.hasMatch()) return {};
  QString valor = m.captured(1).trimmed();
  // "Driver = {A;B};x" gives "A;B"; an unclosed "{A" keeps its brace.
  if (valor.startsWith(u'{') && valor.endsWith(u'}')) valor = valor.mid(1, valor.size() - 2);
  return valor.toLocal8Bit();
}

}  // namespace zefi::controlador_odbc
