// The date and time texts of logs and checks, and the date separator read
// from a short date format.
#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>

#include "platform/fechas.h"

namespace zefi {
namespace {

TEST(Fechas, TextosDeFechaYHora) {
  // Day and month differ and only the day needs a leading zero, so swapped fields would give
  // 10/08/2013 and fail.
  const QDate d(2013, 10, 8);
  EXPECT_EQ(fechas::FechaCorta(d), "08/10/2013");
  EXPECT_EQ(fechas::FechaArchivo(d), "20131008");
  EXPECT_EQ(fechas::HoraCorta(QTime(5, 4, 3)), "05:04:03");
  // The apostrophe matters because Qt date formats use it to quote literal text, so it would
  // vanish if pasted in unescaped.
  for (QChar sep : {QChar(u'/'), QChar(u'-'), QChar(u'.'), QChar(u'\''), QChar(u' ')}) {
    SCOPED_TRACE(QString(sep).toStdString());
    EXPECT_EQ(fechas::FechaConSeparador(d, sep), QStringLiteral("08/10/2013").replace(u'/', sep));
  }
}

TEST(Fechas, SeparadorDeFormato) {
  // A space is not taken as a separator, so "d MMM yyyy" falls back to '/', as the empty format
  // does. In "'le' dd|MM" the quoted text and the space after it are passed over, giving '|'.
  struct {
    QString formato;
    QChar separador;
  } casos[] = {
      {QStringLiteral("dd/MM/yyyy"), u'/'},
      {QStringLiteral("dd.MM.yy"), u'.'},
      {QStringLiteral("yyyy-MM-dd"), u'-'},
      {QStringLiteral("d MMM yyyy"), u'/'},  // no separator at all
      {QStringLiteral("'le' dd|MM"), u'|'},
      {QString(), u'/'},
      {QLocale(QStringLiteral("de_DE")).dateFormat(QLocale::ShortFormat), u'.'},
      {QLocale(QStringLiteral("nl_NL")).dateFormat(QLocale::ShortFormat), u'-'},
      {QLocale(QStringLiteral("es_MX")).dateFormat(QLocale::ShortFormat), u'/'},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.formato.toStdString());
    EXPECT_EQ(fechas::SeparadorDeFormato(c.formato), c.separador);
  }
}

}  // namespace
}  // namespace zefi
