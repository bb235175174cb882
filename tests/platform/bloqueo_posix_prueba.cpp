// One run per installation on POSIX: the lock file beside the registry
// file's real path, found through links; what a planted link, a pipe or a
// second name of another file at the lock's name get; a registry folder
// that takes no new file; another user's run; the check-only look, which
// takes nothing and makes nothing.
#include "platform/bloqueo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <variant>

#include "fakes/otro_usuario.h"

namespace zefi {
namespace {

using bloqueo::Cerrojo;
using bloqueo::Ocupado;

bool Tomado(const bloqueo::Toma& t) { return std::holds_alternative<std::unique_ptr<Cerrojo>>(t); }
std::optional<Ocupado> Ocupa(const bloqueo::Toma& t) {
  if (const auto* o = std::get_if<Ocupado>(&t)) return *o;
  return std::nullopt;
}
QString Falla(const bloqueo::Toma& t) {
  if (const auto* f = std::get_if<Fallo>(&t)) return f->descripcion;
  return {};
}

QByteArray Lee(const QString& ruta) {
  QFile f(ruta);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no se lee>");
}

class BloqueoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("inst")));
    registro = tmp.filePath(QStringLiteral("inst/zefi.reg"));
    QFile f(registro);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ajustes.archivoRegistro = registro;
    archivoBloqueo = registro + QStringLiteral(".bloqueo");
  }
  Ajustes Con(const QString& archivo) const {
    Ajustes a;
    a.archivoRegistro = archivo;
    return a;
  }
  QStringList Contenido(const QString& carpeta) const {
    return QDir(carpeta).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  }

  QTemporaryDir tmp;
  QString registro;
  QString archivoBloqueo;
  Ajustes ajustes;
};

TEST_F(BloqueoTest, UnaCorridaLoTomaYLaSegundaLoEncuentraConSuProceso) {
  bloqueo::Toma primera = bloqueo::TomaInstalacion(ajustes);
  ASSERT_TRUE(Tomado(primera)) << Falla(primera).toStdString();
  EXPECT_EQ(Lee(archivoBloqueo), QByteArray::number(::getpid()) + '\n');
  struct stat st;
  ASSERT_EQ(::lstat(QFile::encodeName(archivoBloqueo).constData(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));

  const bloqueo::Toma segunda = bloqueo::TomaInstalacion(ajustes);
  ASSERT_TRUE(Ocupa(segunda));
  EXPECT_EQ(Ocupa(segunda)->proceso, std::optional<int64_t>(::getpid()));
  ASSERT_TRUE(bloqueo::EnCurso(ajustes));
  EXPECT_EQ(bloqueo::EnCurso(ajustes)->proceso, std::optional<int64_t>(::getpid()));
  EXPECT_EQ(bloqueo::Donde(ajustes), QFileInfo(archivoBloqueo).canonicalFilePath());

  // Let go: the number goes, the file stays, and the next run takes it.
  primera = Ocupado{};
  EXPECT_EQ(Lee(archivoBloqueo), QByteArray());
  EXPECT_TRUE(QFile::exists(archivoBloqueo));
  EXPECT_FALSE(bloqueo::EnCurso(ajustes));
  EXPECT_TRUE(Tomado(bloqueo::TomaInstalacion(ajustes)));
}

TEST_F(BloqueoTest, PorUnEnlaceAlRegistroEsElMismoBloqueo) {
  ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("otra")));
  const QString enlace = tmp.filePath(QStringLiteral("otra/enlace.reg"));
  ASSERT_EQ(::symlink("../inst/zefi.reg", QFile::encodeName(enlace).constData()), 0);
  // And the registry's folder reached through a link of its own.
  const QString carpetaEnlazada = tmp.filePath(QStringLiteral("carpeta"));
  ASSERT_TRUE(QFile::link(tmp.filePath(QStringLiteral("inst")), carpetaEnlazada));

  const bloqueo::Toma porEnlace = bloqueo::TomaInstalacion(Con(enlace));
  ASSERT_TRUE(Tomado(porEnlace)) << Falla(porEnlace).toStdString();
  EXPECT_TRUE(QFile::exists(archivoBloqueo));
  EXPECT_FALSE(QFile::exists(enlace + QStringLiteral(".bloqueo")));
  EXPECT_TRUE(Ocupa(bloqueo::TomaInstalacion(ajustes)));
  EXPECT_TRUE(Ocupa(bloqueo::TomaInstalacion(Con(carpetaEnlazada + QStringLiteral("/zefi.reg")))));
  EXPECT_TRUE(bloqueo::EnCurso(Con(enlace)));
}

TEST_F(BloqueoTest, UnRegistroQueNoEstaSeBloqueaEnSuCarpeta) {
  const QString falta = tmp.filePath(QStringLiteral("inst/falta.reg"));
  const bloqueo::Toma t = bloqueo::TomaInstalacion(Con(falta));
  ASSERT_TRUE(Tomado(t)) << Falla(t).toStdString();
  EXPECT_TRUE(QFile::exists(falta + QStringLiteral(".bloqueo")));
  // Another registry file in the same folder is another installation.
  EXPECT_TRUE(Tomado(bloqueo::TomaInstalacion(ajustes)));

  const bloqueo::Toma sinCarpeta = bloqueo::TomaInstalacion(Con(tmp.filePath(QStringLiteral("no/hay.reg"))));
  EXPECT_TRUE(std::holds_alternative<Fallo>(sinCarpeta));
  EXPECT_TRUE(Falla(sinCarpeta).contains(QStringLiteral("ZEFI_REGISTRO"))) << Falla(sinCarpeta).toStdString();
  EXPECT_FALSE(bloqueo::EnCurso(Con(tmp.filePath(QStringLiteral("no/hay.reg")))));
}

TEST_F(BloqueoTest, UnEnlacePlantadoNoSeSigueYLaCarpetaSeBloqueaEntera) {
  const QString victima = tmp.filePath(QStringLiteral("victima.txt"));
  {
    QFile f(victima);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("intacto\n");
  }
  ASSERT_TRUE(QFile::link(victima, archivoBloqueo));

  bloqueo::Toma t = bloqueo::TomaInstalacion(ajustes);
  ASSERT_TRUE(Tomado(t)) << Falla(t).toStdString();
  EXPECT_EQ(Lee(victima), QByteArray("intacto\n"));
  EXPECT_TRUE(QFileInfo(archivoBloqueo).isSymLink());
  // The folder's own lock: a second run is kept out all the same, and the
  // check-only look sees it.
  const bloqueo::Toma segunda = bloqueo::TomaInstalacion(ajustes);
  ASSERT_TRUE(Ocupa(segunda));
  EXPECT_FALSE(Ocupa(segunda)->proceso);
  EXPECT_TRUE(bloqueo::EnCurso(ajustes));
  t = Ocupado{};
  EXPECT_FALSE(bloqueo::EnCurso(ajustes));
  EXPECT_EQ(Lee(victima), QByteArray("intacto\n"));
}

TEST_F(BloqueoTest, UnaTuberiaEnElNombreNoDetieneAlPrograma) {
  ASSERT_EQ(::mkfifo(QFile::encodeName(archivoBloqueo).constData(), 0644), 0);
  const bloqueo::Toma t = bloqueo::TomaInstalacion(ajustes);
  EXPECT_TRUE(Tomado(t)) << Falla(t).toStdString();
  EXPECT_TRUE(Ocupa(bloqueo::TomaInstalacion(ajustes)));
}

TEST_F(BloqueoTest, OtroNombreDeOtroArchivoNoSeEscribe) {
  const QString otro = tmp.filePath(QStringLiteral("inst/otro.txt"));
  {
    QFile f(otro);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("no se toca\n");
  }
  ASSERT_EQ(::link(QFile::encodeName(otro).constData(), QFile::encodeName(archivoBloqueo).constData()), 0);
  const bloqueo::Toma t = bloqueo::TomaInstalacion(ajustes);
  ASSERT_TRUE(Tomado(t));
  EXPECT_EQ(Lee(otro), QByteArray("no se toca\n"));
  EXPECT_TRUE(Ocupa(bloqueo::TomaInstalacion(ajustes)));
}

TEST_F(BloqueoTest, ElVistazoDeRevisarNoCreaNiRetiene) {
  const QStringList antes = Contenido(tmp.filePath(QStringLiteral("inst")));
  EXPECT_FALSE(bloqueo::EnCurso(ajustes));
  EXPECT_EQ(Contenido(tmp.filePath(QStringLiteral("inst"))), antes);
  // Right after a look, a run takes it.
  const bloqueo::Toma t = bloqueo::TomaInstalacion(ajustes);
  EXPECT_TRUE(Tomado(t));
}

TEST_F(BloqueoTest, UnProgramaQueSigueElProtocoloQuedaFuera) {
  // Another program (or a run of another kind) holding the lock file, or
  // the folder exclusively, as a run that cannot use the file does.
  {
    bloqueo::Toma t = bloqueo::TomaInstalacion(ajustes);
    ASSERT_TRUE(Tomado(t));
  }
  const int archivo = ::open(QFile::encodeName(archivoBloqueo).constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(archivo, 0);
  ASSERT_EQ(::flock(archivo, LOCK_EX), 0);
  EXPECT_TRUE(Ocupa(bloqueo::TomaInstalacion(ajustes)));
  ::close(archivo);
  const int carpeta =
      ::open(QFile::encodeName(tmp.filePath(QStringLiteral("inst"))).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(carpeta, 0);
  ASSERT_EQ(::flock(carpeta, LOCK_EX), 0);
  EXPECT_TRUE(Ocupa(bloqueo::TomaInstalacion(ajustes)));
  EXPECT_TRUE(bloqueo::EnCurso(ajustes));
  ::close(carpeta);
  EXPECT_TRUE(Tomado(bloqueo::TomaInstalacion(ajustes)));
}

TEST_F(BloqueoTest, UnNumeroDeUnProcesoQueYaNoEstaNoSeDa) {
  const pid_t hijo = ::fork();
  if (hijo == 0) ::_exit(0);
  ASSERT_GT(hijo, 0);
  ::waitpid(hijo, nullptr, 0);
  {
    QFile f(archivoBloqueo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::number(hijo) + '\n');
  }
  const int fd = ::open(QFile::encodeName(archivoBloqueo).constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  const bloqueo::Toma t = bloqueo::TomaInstalacion(ajustes);
  ASSERT_TRUE(Ocupa(t));
  EXPECT_FALSE(Ocupa(t)->proceso);
  ::close(fd);
}

// Only root can act as another user.
TEST_F(BloqueoTest, OtroUsuarioSinPermisoEnLaCarpetaQuedaFueraIgual) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const QByteArray carpeta = QFile::encodeName(tmp.filePath(QStringLiteral("inst")));
  ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0755), 0);
  ASSERT_EQ(::chmod(carpeta.constData(), 0755), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(registro).constData(), 0644), 0);
  auto comoOtro = [&] {
    return pruebas::ComoOtroUsuario(12348, 12348, [&] {
      const bloqueo::Toma t = bloqueo::TomaInstalacion(ajustes);
      if (Tomado(t)) return QByteArray("tomado");
      if (const auto o = Ocupa(t)) return QByteArray("ocupado ") + (o->proceso ? QByteArray::number(*o->proceso) : "?");
      return QByteArray("falla ") + Falla(t).toUtf8();
    });
  };
  // While this process (root) holds it, the other user, who may only read
  // the lock file, finds it taken, with root's number.
  {
    const bloqueo::Toma mia = bloqueo::TomaInstalacion(ajustes);
    ASSERT_TRUE(Tomado(mia));
    EXPECT_EQ(comoOtro(), std::optional<QByteArray>("ocupado " + QByteArray::number(::getpid())));
  }
  // Then it takes the lock without writing a number; and without the lock
  // file, in a folder it cannot add to, it takes the folder's lock.
  EXPECT_EQ(comoOtro(), std::optional<QByteArray>("tomado"));
  ASSERT_EQ(::unlink(QFile::encodeName(archivoBloqueo).constData()), 0);
  EXPECT_EQ(comoOtro(), std::optional<QByteArray>("tomado"));
  EXPECT_FALSE(QFile::exists(archivoBloqueo)) << "made nothing where it may not write";
}

}  // namespace
}  // namespace zefi
