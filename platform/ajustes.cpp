#include "platform/ajustes.h"

#include <QProcess>

#include <algorithm>

#include "platform/codigo_pagina.h"
#include "platform/errores.h"

namespace zefi {

namespace {

// The last component of a program word, with either separator, lower case.
QString NombrePrograma(const QString& palabra) {
  return palabra.mid(qMax(palabra.lastIndexOf(u'/'), palabra.lastIndexOf(u'\\')) + 1).toLower();
}

bool EsCmd(const QString& palabra) {
  const QString nombre = NombrePrograma(palabra);
  return nombre == u"cmd" || nombre == u"cmd.exe";
}

bool EsMinusculaAscii(QChar c) { return c >= u'a' && c <= u'z'; }
bool EsDigitoAscii(QChar c) { return c >= u'0' && c <= u'9'; }

// Wine's loader under its usual names: wine, wine64, wine-stable...
// Plain comparisons, not a pattern: this runs at every start.
bool EsWine(const QString& palabra) {
  const QString nombre = NombrePrograma(palabra);
  QStringView resto(nombre);
  if (!resto.startsWith(u"wine")) return false;
  resto = resto.sliced(4);
  if (resto.startsWith(u"64")) resto = resto.sliced(2);
  if (resto.isEmpty()) return true;
  return resto.size() > 1 && resto.front() == u'-' &&
         std::all_of(resto.begin() + 1, resto.end(), EsMinusculaAscii);
}

bool EsShellPosix(const QString& palabra) {
  static const QStringList shells = {QStringLiteral("sh"),   QStringLiteral("bash"), QStringLiteral("dash"),
                                     QStringLiteral("ash"),  QStringLiteral("ksh"),  QStringLiteral("mksh"),
                                     QStringLiteral("zsh"),  QStringLiteral("yash"), QStringLiteral("posh"),
                                     QStringLiteral("busybox")};
  return shells.contains(NombrePrograma(palabra));
}

// A wrapper that only runs the words after it, and the options it takes:
// those that take a value of their own in the next word, and those that
// stand alone. Any other option means it cannot be told what runs.
struct Envoltorio {
  const char* nombre;
  QStringList conValor;
  QStringList solas;
  bool asignaciones;  // takes NAME=value words before the program
};

const Envoltorio* BuscaEnvoltorio(const QString& palabra) {
  static const Envoltorio envoltorios[] = {
      {"env", {"-u", "--unset", "-C", "--chdir"}, {"-i", "--ignore-environment", "-"}, true},
      {"nice", {"-n", "--adjustment"}, {}, false},
      {"nohup", {}, {}, false},
      {"sudo",
       {"-u", "--user", "-g", "--group", "-C", "--close-from", "-D", "--chdir", "-h", "--host", "-p",
        "--prompt", "-r", "--role", "-t", "--type", "-T", "--command-timeout", "-U", "--other-user"},
       {"-A", "--askpass", "-b", "--background", "-E", "--preserve-env", "-H", "--set-home", "-k",
        "--reset-timestamp", "-n", "--non-interactive", "-P", "--preserve-groups", "-S", "--stdin"},
       true},
      {"doas", {"-u", "-C"}, {"-n"}, false},
  };
  const QString nombre = NombrePrograma(palabra);
  for (const Envoltorio& e : envoltorios)
    if (nombre == QLatin1String(e.nombre)) return &e;
  return nullptr;
}

// NAME=value, NAME being a shell variable's name.
bool EsAsignacion(const QString& palabra) {
  auto inicial = [](QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; };
  const qsizetype igual = palabra.indexOf(u'=');
  if (igual < 1 || !inicial(palabra.front())) return false;
  return std::all_of(palabra.begin() + 1, palabra.begin() + igual,
                     [&](QChar c) { return inicial(c) || EsDigitoAscii(c); });
}

// nice's "-10".
bool EsPrioridad(const QString& palabra) {
  return palabra.size() > 1 && palabra.front() == u'-' &&
         std::all_of(palabra.begin() + 1, palabra.end(), EsDigitoAscii);
}

}  // namespace

std::optional<TipoInterprete> ClasificaInterprete(const QStringList& interprete) {
  qsizetype i = 0;
  while (i < interprete.size()) {
    const Envoltorio* e = BuscaEnvoltorio(interprete[i]);
    if (e == nullptr) break;
    ++i;
    while (i < interprete.size()) {
      const QString& p = interprete[i];
      if (p == u"--") {
        ++i;
        break;
      }
      if (p.startsWith(u'-')) {
        if (e->solas.contains(p) || (QLatin1String(e->nombre) == u"nice" && EsPrioridad(p)))
          i += 1;  // "-i", "-10"
        else if (e->conValor.contains(p))
          i += 2;  // "-u zefi", "--user zefi"
        else if (p.startsWith(QStringLiteral("--")) && e->conValor.contains(p.section(u'=', 0, 0)))
          i += 1;  // "--user=zefi"
        else if (!p.startsWith(QStringLiteral("--")) && e->conValor.contains(p.left(2)))
          i += 1;  // "-uzefi"
        else
          return std::nullopt;
      } else if (e->asignaciones && EsAsignacion(p)) {
        ++i;
      } else {
        break;
      }
    }
  }
  if (i >= interprete.size()) return std::nullopt;
  if (EsCmd(interprete[i])) return TipoInterprete::kCmd;
  if (EsWine(interprete[i])) {
    if (i + 1 < interprete.size() && EsCmd(interprete[i + 1])) return TipoInterprete::kCmd;
    return std::nullopt;
  }
  if (EsShellPosix(interprete[i])) return TipoInterprete::kShellPosix;
  return std::nullopt;
}

Ajustes Ajustes::DelEntorno() {
  auto valor = [](const char* nombre, const QString& defecto) {
    const QString v = qEnvironmentVariable(nombre);
    return v.isEmpty() ? defecto : v;
  };
  Ajustes a;
  a.archivoRegistro = valor("ZEFI_REGISTRO", anfitrion::ArchivoRegistroPorDefecto());
  a.carpetaUnidades = valor("ZEFI_DOSDEVICES", anfitrion::CarpetaUnidadesPorDefecto());
  a.plantillaOdbc = valor("ZEFI_ODBC", anfitrion::PlantillaOdbcPorDefecto());
  bool ok = false;
  const int segundos = qEnvironmentVariable("ZEFI_TIEMPO_LOGIN").toInt(&ok);
  a.segundosLogin = (ok && segundos > 0) ? segundos : 30;
  const QString interprete = qEnvironmentVariable("ZEFI_INTERPRETE");
  a.interprete = interprete.isEmpty() ? anfitrion::InterpretePorDefecto()
                                      : QProcess::splitCommand(interprete);
  a.codigoPagina = valor("ZEFI_CODIGO_PAGINA", QString::fromLatin1(anfitrion::CodigoPaginaPorDefecto())).toLatin1();
  a.codigoPaginaCmd =
      valor("ZEFI_CODIGO_PAGINA_CMD", QString::fromLatin1(anfitrion::CodigoPaginaCmdPorDefecto())).toLatin1();
  return a;
}

Estado Ajustes::Valida() const {
  auto incorrecto = [](const char* nombre, const QByteArray& valor, const QString& porque) {
    return errores::Crea(errores::kArgumentoNoValido, QString::fromLatin1(nombre) + QStringLiteral("=\"") +
                                                          QString::fromLocal8Bit(valor) + QStringLiteral("\" ") +
                                                          porque);
  };
  const QString pagina = QStringLiteral(
      "no es una p\u00e1gina de c\u00f3digos admitida: UTF-8, o una de un byte en la que cada byte "
      "ASCII es su car\u00e1cter");
  // The system's own page is nobody's choice; one named must be safe.
  if (codigoPagina != anfitrion::CodigoPaginaPorDefecto() && !CodigoPagina::AsciiSeguro(codigoPagina))
    return incorrecto("ZEFI_CODIGO_PAGINA", codigoPagina, pagina);
  if (!codigoPaginaCmd.isEmpty() && !CodigoPagina::AsciiSeguro(codigoPaginaCmd))
    return incorrecto("ZEFI_CODIGO_PAGINA_CMD", codigoPaginaCmd, pagina);
  if (anfitrion::InterpreteConfigurable() && !ClasificaInterprete(interprete)) {
    return incorrecto("ZEFI_INTERPRETE", interprete.join(u' ').toLocal8Bit(),
                      QStringLiteral("no se reconoce como cmd (o cmd bajo Wine) ni como un shell POSIX"));
  }
  return {};
}

}  // namespace zefi
