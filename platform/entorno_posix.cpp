// The POSIX host: Windows-form paths go through platform/rutas.h, host errors
// through rutas::FalloPosix, text through the configured code page. The
// class is declared in entorno_posix.h and assembled here; its files are in
// entorno_archivos_posix.cpp, its batches in lote_posix.cpp.
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <locale.h>
#include <array>
#include <cerrno>
#include <clocale>
#include <optional>

#include "platform/ajustes.h"
#include "platform/codigo_pagina.h"
#include "platform/entorno_anfitrion.h"
#include "platform/entorno_posix.h"
#include "platform/fechas.h"
#include "platform/rutas.h"

namespace zefi {

namespace anfitrion {
QString ArchivoRegistroPorDefecto() { return QStringLiteral("/etc/zefi/zefi.reg"); }
QString CarpetaUnidadesPorDefecto() { return QStringLiteral("/etc/zefi/dosdevices"); }
// Wine's command interpreter: the only place on this host where regsvr32
// and the components can be.
QStringList InterpretePorDefecto() {
  return {QStringLiteral("wine"), QStringLiteral("cmd"), QStringLiteral("/c")};
}
QString PlantillaOdbcPorDefecto() {
  return QStringLiteral("DRIVER={FreeTDS};SERVER={servidor};UID={usuario};PWD={clave}");
}
QByteArray CodigoPaginaPorDefecto() { return QByteArrayLiteral("windows-1252"); }
bool InterpreteConfigurable() { return true; }

// Wine takes its locale as the C library does (LC_ALL, then LC_CTYPE, then
// LANG; "C" when that locale is not installed here) and reads a batch in
// that locale's OEM code page: C and en_US give 437, es_ES 850. Languages
// outside this table give nothing, and then only plain ASCII is written.
QByteArray CodigoPaginaCmdPorDefecto() {
  QByteArray nombre = qgetenv("LC_ALL");
  if (nombre.isEmpty()) nombre = qgetenv("LC_CTYPE");
  if (nombre.isEmpty()) nombre = qgetenv("LANG");
  if (locale_t instalado = ::newlocale(LC_CTYPE_MASK, "", locale_t{}); instalado != locale_t{}) {
    ::freelocale(instalado);
  } else {
    nombre.clear();
  }
  // language[_territory][.codeset][@modifier]
  const QByteArray sinResto = nombre.split('.').first().split('@').first();
  const QByteArray idioma = sinResto.split('_').first().toLower();
  const QByteArray pais = sinResto.contains('_') ? sinResto.split('_').last().toUpper() : QByteArray();
  if (nombre.isEmpty() || idioma == "c" || idioma == "posix") return "IBM437";
  if (idioma == "en") return (pais == "US" || pais == "ZA" || pais == "IN" || pais == "PH") ? "IBM437" : "IBM850";
  static const struct {
    const char* pagina;
    std::array<const char*, 16> idiomas;
  } tabla[] = {
      {"IBM850", {"es", "fr", "de", "it", "pt", "nl", "da", "sv", "nb", "nn", "no", "fi", "ca", "eu", "gl", "is"}},
      {"IBM852", {"cs", "pl", "hu", "sk", "sl", "hr", "ro", "sq", "bs"}},
      {"IBM866", {"ru", "uk", "be", "bg"}},
      {"IBM857", {"tr"}},
      {"IBM737", {"el"}},
      {"IBM775", {"lt", "lv", "et"}},
      {"IBM862", {"he"}},
  };
  for (const auto& fila : tabla)
    for (const char* i : fila.idiomas)
      if (i != nullptr && idioma == i) return fila.pagina;
  return {};
}

QByteArray AjusteDado(const char* nombre) { return qgetenv(nombre); }

std::optional<QString> CarpetaUnidadesInservible(const QString& carpeta) {
  const QByteArray ruta = QFile::encodeName(carpeta);
  struct stat st;
  if (::stat(ruta.constData(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return QStringLiteral("no existe");
    return QStringLiteral("no se puede consultar: ") + rutas::FalloPosix(errno, {}, ruta).descripcion;
  }
  if (!S_ISDIR(st.st_mode)) return QStringLiteral("no es una carpeta");
  // Found as the file layer finds it: "c:" or "C:", a folder or a link to one.
  const Resultado<QByteArray> c = rutas::AAnfitrion(QStringLiteral("C:\\"), carpeta);
  if (!c)
    return QStringLiteral(
        "no tiene la unidad C: (una entrada c: que sea la carpeta de la unidad o un enlace a "
        "ella)");
  if (::faccessat(AT_FDCWD, c.valor().constData(), X_OK, AT_EACCESS) != 0)
    return QStringLiteral("tiene la unidad C:, pero no se puede entrar en ella: ") +
           rutas::FalloPosix(errno, {}, c.valor()).descripcion;
  return std::nullopt;
}

std::optional<QString> ArchivoRegistroInservible(const QString& archivo) {
  struct stat st;
  if (::stat(QFile::encodeName(archivo).constData(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? std::optional(QStringLiteral("no existe")) : std::nullopt;
  if (!S_ISREG(st.st_mode)) return QStringLiteral("no es un archivo");
  return std::nullopt;
}
}  // namespace anfitrion

namespace posix {

EntornoPosix::EntornoPosix(const Ajustes& ajustes)
    : carpetaUnidades_(ajustes.carpetaUnidades),
      interprete_(ajustes.interprete.isEmpty() ? anfitrion::InterpretePorDefecto() : ajustes.interprete),
      clase_(ClasificaInterprete(interprete_)),
      // One that cannot be told is read as the stricter: a POSIX shell.
      tipo_(clase_.value_or(TipoInterprete::kShellPosix)),
      codigo_(ajustes.codigoPagina) {
  // Only cmd reads in that page; a shell reads the file's own.
  if (tipo_ == TipoInterprete::kCmd && !ajustes.codigoPaginaCmd.isEmpty() &&
      CodigoPagina::AsciiSeguro(ajustes.codigoPaginaCmd))
    codigoCmd_.emplace(ajustes.codigoPaginaCmd);
}

std::optional<QByteArray> EntornoPosix::CodificaLote(QStringView texto) {
  if (tipo_ != TipoInterprete::kCmd) return codigo_.CodificaExacto(texto);
  if (codigoCmd_) return codigoCmd_->CodificaExacto(texto);
  // Wine's page is not known: plain ASCII reads the same in all of them.
  for (QChar ch : texto)
    if (ch.unicode() >= 0x80) return std::nullopt;
  return texto.toLatin1();
}

TipoInterprete EntornoPosix::Interprete() { return tipo_; }

QDateTime EntornoPosix::Ahora() { return QDateTime::currentDateTime(); }

QChar EntornoPosix::SeparadorFecha() {
  const QLocale local = QLocale::system();
  if (local.language() == QLocale::C) return u'/';
  return fechas::SeparadorDeFormato(local.dateFormat(QLocale::ShortFormat));
}

Resultado<QString> EntornoPosix::NombreEquipo() {
  char nombre[256] = {};
  if (::gethostname(nombre, sizeof nombre - 1) != 0) return rutas::FalloPosix(errno, {}, {});
  const QString completo = QString::fromLocal8Bit(nombre);
  return completo.left(completo.indexOf(u'.'));
}

QString EntornoPosix::RutaAnfitrion(const QString& ruta) {
  auto anfitrion = Mapea(ruta);
  if (!anfitrion) return ruta;
  const QFileInfo info(QFile::decodeName(anfitrion.valor()));
  // The drive folder is often a link ("c:" to the drive's folder): the
  // resolved path is the one a person finds with ls.
  const QString real = info.canonicalFilePath();
  return real.isEmpty() ? info.absoluteFilePath() : real;
}

}  // namespace posix

std::unique_ptr<Entorno> CreaEntornoAnfitrion(const Ajustes& ajustes) {
  return std::make_unique<posix::EntornoPosix>(ajustes);
}

Entorno& Entorno::PorDefecto() {
  static posix::EntornoPosix anfitrion(Ajustes::DelEntorno());
  return anfitrion;
}

}  // namespace zefi
