// The two logs: which entries go where, their encoding and line form, a
// missing or empty folder, the files that took an entry, and a log file
// that is a link.
#include "records/log.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <deque>
#include <memory>
#include <optional>

#include "fakes/entorno_memoria.h"
#include "platform/entorno_anfitrion.h"

namespace zefi {
namespace {

const QString kCarpeta = QStringLiteral("C:\\ZEFI\\Actualizacion ZEFI 2.9.6.1\\");
const QString kError = kCarpeta + QStringLiteral("errLogFileBDAct2_9_6_1-20131008.txt");
const QString kExito = kCarpeta + QStringLiteral("LogFileBDAct2_9_6_1-20131008.txt");

class EscribeLogTest : public ::testing::Test {
 protected:
  void SetUp() override { entorno.PonCarpeta(kCarpeta); }
  EntornoMemoria entorno;  // clock fixed at 08/10/2013 15:42:43
  Bitacora bitacora;
};

TEST_F(EscribeLogTest, SoloElTipoUnoVaAlLogDeExito) {
  struct Caso {
    int16_t tipo;
    QString archivo;
  };
  for (const Caso& caso : {Caso{0, kError}, Caso{1, kExito}, Caso{2, kError}, Caso{3, kError}}) {
    EntornoMemoria e;
    e.PonCarpeta(kCarpeta);
    EscribeLog(e, bitacora, caso.tipo, kCarpeta, QStringLiteral("m"));
    EXPECT_EQ(e.Archivos(), QStringList{caso.archivo}) << "tipo " << caso.tipo;
  }
}

TEST_F(EscribeLogTest, EntradaConAcentosUnBytePorLetra) {
  EscribeLog(
      entorno, bitacora, kLogExito, kCarpeta,
      QStringLiteral("Actualizaci\u00f3n de la base de datos realizada exitosamente el 08/10/2013 15:42:43"));
  EXPECT_EQ(*entorno.Archivo(kExito),
            QByteArray("08/10/2013|15:42:43|Actualizaci\xf3n de la base de datos realizada exitosamente el "
                       "08/10/2013 15:42:43\r\n"));
}

// An entry is one line that starts with its date: every break inside the
// message (a batch's lines, a server message of several lines) is " ¶ ",
// and every other control is shown escaped.
TEST_F(EscribeLogTest, CadaEntradaEsUnaLineaConSusSaltosComoCalderon) {
  struct {
    QString mensaje;
    QByteArray escrito;  // in Windows-1252, after "date|time|"
  } casos[] = {
      {QStringLiteral("Error al ejecutar el Query: UPDATE T\r\nSET a = 1. Descripci\u00f3n del error: x"),
       "Error al ejecutar el Query: UPDATE T \xb6 SET a = 1. Descripci\xf3n del error: x"},
      {QStringLiteral("a\nb\rc\r\n\r\nd"), "a \xb6 b \xb6 c \xb6  \xb6 d"},
      {QStringLiteral("fin\r\n"), "fin \xb6 "},
      {QStringLiteral("\u2028x\u2029y\u0085z\vw\f"), " \xb6 x \xb6 y \xb6 z \xb6 w \xb6 "},
      {QStringLiteral("sin saltos\tni nada"), "sin saltos\tni nada"},
      {QString(), ""},
      // What could drive a terminal is shown, not written.
      {QStringLiteral("\x1b[2J\a\b\u009b\u202ex\x7f"), "\\x1b[2J\\x07\\x08\\u009b\\u202ex\\x7f"},
  };
  QByteArray esperado;
  for (const auto& c : casos) {
    EscribeLog(entorno, bitacora, kLogError, kCarpeta, c.mensaje);
    esperado += "08/10/2013|15:42:43|" + c.escrito + "\r\n";
  }
  EXPECT_EQ(*entorno.Archivo(kError), esperado);
}

// A message given in parts is written as the whole message would be: a CR
// LF split between two parts is one break, an empty part changes nothing.
TEST_F(EscribeLogTest, UnMensajeEnPartesSeEscribeComoEntero) {
  const struct {
    QString a, b, c;
  } casos[] = {
      {QStringLiteral("a\r"), QStringLiteral("\nb"), {}},
      {QStringLiteral("a\r"), {}, QStringLiteral("\nb")},
      {QStringLiteral("a\r"), QStringLiteral("\n"), QStringLiteral("\nb")},
      {QStringLiteral("\r"), QStringLiteral("\r\n"), QStringLiteral("\r")},
      {QStringLiteral("x\n"), QStringLiteral("\ry"), QStringLiteral("\u2028")},
      {QStringLiteral("Error: "), QStringLiteral("a\u00f1o \U0001F600"), QStringLiteral(". Fin")},
      {{}, {}, {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE((c.a + u'|' + c.b + u'|' + c.c).toStdString());
    EntornoMemoria entero, partes;
    entero.PonCarpeta(kCarpeta);
    partes.PonCarpeta(kCarpeta);
    EscribeLog(entero, bitacora, kLogError, kCarpeta, c.a + c.b + c.c);
    EscribeLog(partes, bitacora, kLogError, kCarpeta, {c.a, c.b, c.c});
    EXPECT_EQ(partes.Archivo(kError), entero.Archivo(kError));
  }
}

TEST_F(EscribeLogTest, AgregaAlFinalDeUnArchivoExistente) {
  entorno.PonArchivo(kError, QByteArray("previo\r\n"));
  EscribeLog(entorno, bitacora, kLogError, kCarpeta, QStringLiteral("uno"));
  EscribeLog(entorno, bitacora, kLogError, kCarpeta, QStringLiteral("dos"));
  EXPECT_EQ(*entorno.Archivo(kError),
            QByteArray("previo\r\n08/10/2013|15:42:43|uno\r\n08/10/2013|15:42:43|dos\r\n"));
}

TEST_F(EscribeLogTest, CarpetaInexistenteNoEscribeNadaNiFalla) {
  EscribeLog(entorno, bitacora, kLogError, QStringLiteral("D:\\NoExiste\\"), QStringLiteral("m"));
  entorno.FallaEn(QStringLiteral("AgregaArchivo"), Fallo{70, QStringLiteral("Permiso denegado")});
  EscribeLog(entorno, bitacora, kLogError, kCarpeta, QStringLiteral("m"));
  EXPECT_TRUE(entorno.Archivos().isEmpty());
}

TEST_F(EscribeLogTest, CarpetaVaciaEscribeEnLaCarpetaActual) {
  EscribeLog(entorno, bitacora, kLogError, QString(), QStringLiteral("m"));
  EXPECT_EQ(entorno.Archivos(), QStringList{QStringLiteral("errLogFileBDAct2_9_6_1-20131008.txt")});
}

TEST_F(EscribeLogTest, AnotaCadaArchivoQueTomoUnaEntradaUnaVez) {
  EscribeLog(entorno, bitacora, kLogError, kCarpeta, QStringLiteral("uno"));
  EscribeLog(entorno, bitacora, kLogError, QStringLiteral("D:\\NoExiste\\"), QStringLiteral("perdida"));
  EscribeLog(entorno, bitacora, kLogExito, kCarpeta, QStringLiteral("dos"));
  EscribeLog(entorno, bitacora, kLogError, kCarpeta.toLower(), QStringLiteral("tres"));
  entorno.FallaEn(QStringLiteral("AgregaArchivo"), Fallo{70, QStringLiteral("Permiso denegado")});
  EscribeLog(entorno, bitacora, kLogError, QString(), QStringLiteral("bloqueado"));
  EXPECT_EQ(bitacora.LogsEscritos(), (QStringList{kError, kExito}));
}

// A clock that gives one reading after another.
class EntornoReloj : public EntornoMemoria {
 public:
  std::deque<QDateTime> lecturas;
  QDateTime Ahora() override {
    QDateTime t = lecturas.front();
    lecturas.pop_front();
    return t;
  }
};

TEST(EscribeLogMedianoche, NombreYEntradaLeenElRelojPorSeparado) {
  EntornoReloj e;
  Bitacora bitacora;
  e.lecturas = {QDateTime(QDate(2013, 10, 8), QTime(23, 59, 59, 999)),
                QDateTime(QDate(2013, 10, 9), QTime(0, 0))};
  EscribeLog(e, bitacora, kLogError, QString(), QStringLiteral("m"));
  EXPECT_EQ(*e.Archivo(QStringLiteral("errLogFileBDAct2_9_6_1-20131008.txt")),
            QByteArray("09/10/2013|00:00:00|m\r\n"));
  EXPECT_TRUE(e.lecturas.empty());
}

// On the real host, a log file that is a link planted in the log folder is
// not followed, and the file the link points to (outside the folder, or not
// there yet) is left alone. The entries go to one new file beside it, under
// a name nobody could make first, which the program names as written.
TEST(EscribeLogEnDisco, UnLogQueEsUnEnlaceNoSeSigueYSusEntradasVanAUnoNuevo) {
  QTemporaryDir raiz;
  ASSERT_TRUE(raiz.isValid());
  const QString logs = raiz.path() + QStringLiteral("/discoC/Logs");
  ASSERT_TRUE(QDir().mkpath(logs));
  ASSERT_TRUE(QDir().mkpath(raiz.path() + QStringLiteral("/unidades")));
  ASSERT_TRUE(
      QFile::link(raiz.path() + QStringLiteral("/discoC"), raiz.path() + QStringLiteral("/unidades/c:")));
  Ajustes ajustes;
  ajustes.carpetaUnidades = raiz.path() + QStringLiteral("/unidades");
  ajustes.codigoPagina = "windows-1252";
  std::unique_ptr<Entorno> entorno = CreaEntornoAnfitrion(ajustes);
  Bitacora bitacora;
  const QString nombre = QStringLiteral("errLogFileBDAct2_9_6_1-") +
                         QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".txt");
  const QString log = logs + u'/' + nombre;
  const QString ajeno = raiz.path() + QStringLiteral("/ajeno");

  // The host writes here: an ordinary log file takes the entry.
  EscribeLog(*entorno, bitacora, kLogError, QStringLiteral("C:\\Logs\\"), QStringLiteral("control"));
  ASSERT_EQ(bitacora.LogsEscritos().size(), 1);
  ASSERT_TRUE(QFile::remove(log));

  struct Caso {
    const char* nombre;
    std::optional<QByteArray> destino;  // nullopt: the link points to nothing
  } casos[] = {
      {"a un archivo que existe", QByteArray("secreto\n")},
      {"a un archivo que no existe", std::nullopt},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    QFile::remove(ajeno);
    if (c.destino) {
      QFile f(ajeno);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(*c.destino);
    }
    ASSERT_TRUE(QFile::link(ajeno, log));
    std::unique_ptr<Entorno> otro = CreaEntornoAnfitrion(ajustes);
    Bitacora otraBitacora;
    EscribeLog(*otro, otraBitacora, kLogError, QStringLiteral("C:\\Logs\\"), QStringLiteral("entrada"));
    EscribeLog(*otro, otraBitacora, kLogError, QStringLiteral("C:\\Logs\\"), QStringLiteral("otra"));
    const QStringList escritos = otraBitacora.LogsEscritos();
    ASSERT_EQ(escritos.size(), 1);
    const QString aparte = escritos[0];
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral(R"(^C:\\Logs\\errLogFileBDAct2_9_6_1-\d{8}-[0-9a-f]{16}\.txt$)"))
            .match(aparte)
            .hasMatch())
        << aparte.toStdString();
    const std::vector<Entorno::Desvio> desvios = otro->Desvios();
    ASSERT_EQ(desvios.size(), 1u);
    EXPECT_EQ(desvios[0].rechazado, QStringLiteral("C:\\Logs\\") + nombre);
    EXPECT_EQ(desvios[0].aparte, aparte);
    QFile nuevo(logs + u'/' + aparte.section(u'\\', -1));
    ASSERT_TRUE(nuevo.open(QIODevice::ReadOnly));
    const QList<QByteArray> lineas = nuevo.readAll().split('\n');
    ASSERT_EQ(lineas.size(), 3);
    EXPECT_TRUE(lineas[0].endsWith("|entrada\r")) << lineas[0].toStdString();
    EXPECT_TRUE(lineas[1].endsWith("|otra\r")) << lineas[1].toStdString();
    nuevo.close();
    ASSERT_TRUE(nuevo.remove());
    EXPECT_EQ(QFileInfo(log).symLinkTarget(), ajeno);
    QFile f(ajeno);
    if (c.destino) {
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      EXPECT_EQ(f.readAll(), *c.destino);
    } else {
      EXPECT_FALSE(f.exists());
    }
    ASSERT_TRUE(QFile::remove(log));
  }
}

}  // namespace
}  // namespace zefi
