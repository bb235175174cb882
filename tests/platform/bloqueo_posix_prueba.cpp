// One run per installation on POSIX: the lock file beside the registry
// file's real path, found through links; a registry file with two names;
// what a planted link, a pipe or a second name of another file at the
// lock's name get; the lock file's mode; another user who may only read
// the installation; the check-only look, which takes nothing, makes
// nothing and finds what a start would.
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
// What the check-only look found: "libre", "ocupado <process|?>" or
// "falla <description>".
QString Mira(const Ajustes& a) {
  const bloqueo::Vistazo v = bloqueo::EnCurso(a);
  if (std::holds_alternative<bloqueo::Libre>(v)) return QStringLiteral("libre");
  if (const auto* o = std::get_if<Ocupado>(&v))
    return QStringLiteral("ocupado ") + (o->proceso ? QString::number(*o->proceso) : QStringLiteral("?"));
  return QStringLiteral("falla ") + std::get<Fallo>(v).descripcion;
}
mode_t Modo(const QString& ruta) {
  struct stat st;
  return ::stat(QFile::encodeName(ruta).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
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
  EXPECT_EQ(Mira(ajustes), QStringLiteral("ocupado %1").arg(::getpid()));
  EXPECT_EQ(bloqueo::Donde(ajustes), QFileInfo(archivoBloqueo).canonicalFilePath());

  // Let go: the number goes, the file stays, and the next run takes it.
  primera = Ocupado{};
  EXPECT_EQ(Lee(archivoBloqueo), QByteArray());
  EXPECT_TRUE(QFile::exists(archivoBloqueo));
  EXPECT_EQ(Mira(ajustes), QStringLiteral("libre"));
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
  EXPECT_TRUE(Mira(Con(enlace)).startsWith(QStringLiteral("ocupado ")));
}

TEST_F(BloqueoTest, UnRegistroConDosNombresNoSeUsa) {
  // Each name would find its own lock once the stamp's replace split them.
  ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("otra")));
  const QString otroNombre = tmp.filePath(QStringLiteral("otra/zefi.reg"));
  ASSERT_EQ(::link(QFile::encodeName(registro).constData(), QFile::encodeName(otroNombre).constData()), 0);
  for (const QString& nombre : {registro, otroNombre}) {
    const bloqueo::Toma t = bloqueo::TomaInstalacion(Con(nombre));
    ASSERT_TRUE(std::holds_alternative<Fallo>(t));
    EXPECT_TRUE(Falla(t).contains(QStringLiteral("tiene 2 nombres (enlaces duros)")))
        << Falla(t).toStdString();
    EXPECT_EQ(Mira(Con(nombre)), QStringLiteral("falla ") + Falla(t));
  }
  EXPECT_FALSE(QFile::exists(archivoBloqueo));
  ASSERT_EQ(::unlink(QFile::encodeName(otroNombre).constData()), 0);
  EXPECT_TRUE(Tomado(bloqueo::TomaInstalacion(ajustes)));
}

TEST_F(BloqueoTest, ElArchivoDeBloqueoEsDeQuienPuedeEscribirlo) {
  const mode_t mascara = ::umask(0);
  {
    const bloqueo::Toma t = bloqueo::TomaInstalacion(ajustes);
    ASSERT_TRUE(Tomado(t)) << Falla(t).toStdString();
  }
  ::umask(mascara);
  EXPECT_EQ(Modo(archivoBloqueo), 0600u);
  // One made by an earlier version, and one that a group shares: read
  // permission without write permission goes.
  for (const auto& [antes, despues] : {std::pair<mode_t, mode_t>{0644, 0600}, {0664, 0660}, {0660, 0660}}) {
    ASSERT_EQ(::chmod(QFile::encodeName(archivoBloqueo).constData(), antes), 0);
    EXPECT_EQ(Mira(ajustes), QStringLiteral("libre")) << "the look changes nothing";
    EXPECT_EQ(Modo(archivoBloqueo), antes);
    const bloqueo::Toma t = bloqueo::TomaInstalacion(ajustes);
    EXPECT_TRUE(Tomado(t)) << Falla(t).toStdString();
    EXPECT_EQ(Modo(archivoBloqueo), despues) << std::oct << antes;
  }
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
  EXPECT_EQ(Mira(Con(tmp.filePath(QStringLiteral("no/hay.reg")))),
            QStringLiteral("falla ") + Falla(sinCarpeta));
}

// Something else than a normal file at the lock's name: nothing is
// followed or written, and neither a start nor the look goes on.
TEST_F(BloqueoTest, UnEnlaceOUnaTuberiaEnElNombreNoSeUsan) {
  const QString victima = tmp.filePath(QStringLiteral("victima.txt"));
  {
    QFile f(victima);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("intacto\n");
  }
  ASSERT_TRUE(QFile::link(victima, archivoBloqueo));
  const bloqueo::Toma t = bloqueo::TomaInstalacion(ajustes);
  ASSERT_TRUE(std::holds_alternative<Fallo>(t));
  EXPECT_EQ(Mira(ajustes), QStringLiteral("falla ") + Falla(t));
  EXPECT_EQ(Lee(victima), QByteArray("intacto\n"));
  EXPECT_TRUE(QFileInfo(archivoBloqueo).isSymLink());

  ASSERT_TRUE(QFile::remove(archivoBloqueo));
  ASSERT_EQ(::mkfifo(QFile::encodeName(archivoBloqueo).constData(), 0600), 0);
  const bloqueo::Toma tuberia = bloqueo::TomaInstalacion(ajustes);
  ASSERT_TRUE(std::holds_alternative<Fallo>(tuberia));
  EXPECT_TRUE(Falla(tuberia).contains(QStringLiteral("no es un archivo normal")))
      << Falla(tuberia).toStdString();
  EXPECT_EQ(Mira(ajustes), QStringLiteral("falla ") + Falla(tuberia));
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
  EXPECT_EQ(Mira(ajustes), QStringLiteral("libre"));
  EXPECT_EQ(Contenido(tmp.filePath(QStringLiteral("inst"))), antes);
  // Right after a look, a run takes it.
  const bloqueo::Toma t = bloqueo::TomaInstalacion(ajustes);
  EXPECT_TRUE(Tomado(t));
}

TEST_F(BloqueoTest, UnProgramaQueSigueElProtocoloQuedaFuera) {
  // Another program holding the lock file keeps a run out; the folder is
  // no lock any more (anyone who may read it could hold it).
  {
    bloqueo::Toma t = bloqueo::TomaInstalacion(ajustes);
    ASSERT_TRUE(Tomado(t));
  }
  const int archivo = ::open(QFile::encodeName(archivoBloqueo).constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(archivo, 0);
  ASSERT_EQ(::flock(archivo, LOCK_EX), 0);
  EXPECT_TRUE(Ocupa(bloqueo::TomaInstalacion(ajustes)));
  EXPECT_EQ(Mira(ajustes), QStringLiteral("ocupado ?"));
  ::close(archivo);
  const int carpeta =
      ::open(QFile::encodeName(tmp.filePath(QStringLiteral("inst"))).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(carpeta, 0);
  ASSERT_EQ(::flock(carpeta, LOCK_EX), 0);
  EXPECT_TRUE(Tomado(bloqueo::TomaInstalacion(ajustes)));
  EXPECT_EQ(Mira(ajustes), QStringLiteral("libre"));
  ::close(carpeta);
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
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);  // a run's, not one to replace
  }
  const int fd = ::open(QFile::encodeName(archivoBloqueo).constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  const bloqueo::Toma t = bloqueo::TomaInstalacion(ajustes);
  ASSERT_TRUE(Ocupa(t));
  EXPECT_FALSE(Ocupa(t)->proceso);
  ::close(fd);
}

// Only root can act as another user.
TEST_F(BloqueoTest, QuienSoloPuedeLeerLaInstalacionNoRetieneElBloqueo) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const QByteArray carpeta = QFile::encodeName(tmp.filePath(QStringLiteral("inst")));
  ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0755), 0);
  ASSERT_EQ(::chmod(carpeta.constData(), 0755), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(registro).constData(), 0644), 0);
  {
    const bloqueo::Toma t = bloqueo::TomaInstalacion(ajustes);  // made as an earlier version made it
    ASSERT_TRUE(Tomado(t));
  }
  ASSERT_EQ(::chmod(QFile::encodeName(archivoBloqueo).constData(), 0644), 0);
  // While the lock file is 0644, a reader can hold it; the owner's next run
  // takes that away.
  auto retiene = [&] {
    return pruebas::ComoOtroUsuario(12348, 12348, [&] {
      const int fd = ::open(QFile::encodeName(archivoBloqueo).constData(), O_RDONLY | O_CLOEXEC);
      const int enCarpeta = ::open(carpeta.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      QByteArray r = fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) == 0 ? "archivo" : "no";
      if (enCarpeta >= 0 && ::flock(enCarpeta, LOCK_EX | LOCK_NB) == 0) r += " carpeta";
      // What a start of that user finds.
      const bloqueo::Toma t = bloqueo::TomaInstalacion(ajustes);
      r += Tomado(t) ? " tomado" : Ocupa(t) ? " ocupado" : " falla";
      return r;
    });
  };
  EXPECT_EQ(retiene(), std::optional<QByteArray>("archivo carpeta falla"));
  {
    const bloqueo::Toma t = bloqueo::TomaInstalacion(ajustes);
    ASSERT_TRUE(Tomado(t)) << Falla(t).toStdString();
  }
  EXPECT_EQ(Modo(archivoBloqueo), 0600u);
  // Now it cannot open it: what it can hold (the folder) keeps no run out,
  // and a start of its own cannot take the lock.
  EXPECT_EQ(retiene(), std::optional<QByteArray>("no carpeta falla"));
  // A lock file of another owner, held by that owner through a descriptor
  // opened while it was theirs: replaced by a private one of this user's,
  // which the old descriptor does not hold.
  ASSERT_EQ(::chown(QFile::encodeName(archivoBloqueo).constData(), 12348, 12348), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(archivoBloqueo).constData(), 0644), 0);
  const int viejo = ::open(QFile::encodeName(archivoBloqueo).constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(viejo, 0);
  ASSERT_EQ(::flock(viejo, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(Mira(ajustes), QStringLiteral("libre")) << "a start would replace it";
  {
    const bloqueo::Toma t = bloqueo::TomaInstalacion(ajustes);
    EXPECT_TRUE(Tomado(t)) << Falla(t).toStdString();
  }
  ::close(viejo);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(archivoBloqueo).constData(), &st), 0);
  EXPECT_EQ(st.st_uid, ::geteuid());
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

}  // namespace
}  // namespace zefi
