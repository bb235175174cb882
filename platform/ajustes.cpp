#include "platform/ajustes.h"

#include <QProcess>

#include <algorithm>

#include "platform/codigo_pagina.h"
#include "platform/errores.h"
#include "platform/una_linea.h"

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

std::optional<int> LeeSegundosLogin(QByteArrayView texto) {
  if (texto.isEmpty()) return std::nullopt;
  int segundos = 0;
  for (const char c : texto) {
    if (c < '0' || c > '9') return std::nullopt;
    segundos = segundos * 10 + (c - '0');
    if (segundos > Ajustes::kMaxSegundosLogin) return std::nullopt;
  }
  if (segundos < 1) return std::nullopt;
  return segundos;
}

Ajustes Ajustes::DelEntorno() {
  Ajustes a;
  for (const char* nombre : {"ZEFI_REGISTRO", "ZEFI_DOSDEVICES", "ZEFI_ODBC", "ZEFI_TIEMPO_LOGIN",
                             "ZEFI_PLAZO_PARADA", "ZEFI_INTERPRETE", "ZEFI_CODIGO_PAGINA", "ZEFI_CODIGO_PAGINA_CMD"}) {
    const QByteArray dado = anfitrion::AjusteDado(nombre);
    if (!dado.isEmpty()) a.dados.insert(nombre, dado);
  }
  // Text as Qt gives it; a value that is not UTF-8 text is refused by Valida.
  auto valor = [&a](const char* nombre, const QString& defecto) {
    return a.dados.contains(nombre) ? QString::fromUtf8(a.dados.value(nombre)) : defecto;
  };
  a.archivoRegistro = valor("ZEFI_REGISTRO", anfitrion::ArchivoRegistroPorDefecto());
  a.carpetaUnidades = valor("ZEFI_DOSDEVICES", anfitrion::CarpetaUnidadesPorDefecto());
  a.plantillaOdbc = valor("ZEFI_ODBC", anfitrion::PlantillaOdbcPorDefecto());
  // A value that is no number of seconds is refused by Valida; 30 meanwhile.
  if (a.dados.contains("ZEFI_TIEMPO_LOGIN"))
    a.segundosLogin = LeeSegundosLogin(a.dados.value("ZEFI_TIEMPO_LOGIN")).value_or(30);
  if (a.dados.contains("ZEFI_PLAZO_PARADA"))
    a.segundosParada = LeeSegundosLogin(a.dados.value("ZEFI_PLAZO_PARADA")).value_or(30);
  a.interprete = a.dados.contains("ZEFI_INTERPRETE") ? QProcess::splitCommand(valor("ZEFI_INTERPRETE", {}))
                                                     : anfitrion::InterpretePorDefecto();
  a.codigoPagina = a.dados.value("ZEFI_CODIGO_PAGINA", anfitrion::CodigoPaginaPorDefecto());
  a.codigoPaginaCmd = a.dados.value("ZEFI_CODIGO_PAGINA_CMD", anfitrion::CodigoPaginaCmdPorDefecto());
  return a;
}

Estado Ajustes::Valida() const {
  // The value as it was given, else as it is used (the host's default,
  // said so, or a value that a test set), always on one line.
  auto incorrecto = [this](const char* nombre, const QByteArray& usado, const QString& porque,
                           const QString& defecto = {}) {
    const bool dado = dados.contains(nombre);
    const bool porOmision = !dado && !defecto.isEmpty() && usado == defecto.toUtf8();
    return errores::Crea(errores::kArgumentoNoValido,
                         QString::fromLatin1(nombre) + QStringLiteral("=\"") +
                             EnUnaLinea(dado ? dados.value(nombre) : usado) + QStringLiteral("\" ") +
                             (porOmision ? QStringLiteral("(por omisi\u00f3n) ") : QString()) + porque);
  };
  // Qt holds texts in Unicode: bytes that are not UTF-8 would reach the
  // files and the server as other text than the one given.
  for (auto d = dados.cbegin(); d != dados.cend(); ++d)
    if (!EsUtf8(d.value()))
      return incorrecto(d.key().constData(), d.value(), QStringLiteral("no es texto UTF-8"));
  if (const QByteArray dado = dados.value("ZEFI_TIEMPO_LOGIN");
      (!dado.isEmpty() && !LeeSegundosLogin(dado)) || segundosLogin < 1 || segundosLogin > kMaxSegundosLogin)
    return incorrecto(
        "ZEFI_TIEMPO_LOGIN", QByteArray::number(segundosLogin),
        QStringLiteral("no es un n\u00famero entero de segundos de 1 a %1").arg(kMaxSegundosLogin));
  if (const QByteArray dado = dados.value("ZEFI_PLAZO_PARADA");
      (!dado.isEmpty() && !LeeSegundosLogin(dado)) || segundosParada < 1 || segundosParada > kMaxSegundosLogin)
    return incorrecto(
        "ZEFI_PLAZO_PARADA", QByteArray::number(segundosParada),
        QStringLiteral("no es un n\u00famero entero de segundos de 1 a %1").arg(kMaxSegundosLogin));
  const QString pagina = QStringLiteral(
      "no es una p\u00e1gina de c\u00f3digos admitida: UTF-8, o una de un byte en la que cada byte "
      "ASCII es su car\u00e1cter");
  // The system's own page is nobody's choice; one named must be safe.
  if (codigoPagina != anfitrion::CodigoPaginaPorDefecto() && !CodigoPagina::AsciiSeguro(codigoPagina))
    return incorrecto("ZEFI_CODIGO_PAGINA", codigoPagina, pagina);
  if (!codigoPaginaCmd.isEmpty() && !CodigoPagina::AsciiSeguro(codigoPaginaCmd))
    return incorrecto("ZEFI_CODIGO_PAGINA_CMD", codigoPaginaCmd, pagina);
  if (anfitrion::InterpreteConfigurable() && !ClasificaInterprete(interprete)) {
    return incorrecto("ZEFI_INTERPRETE", interprete.join(u' ').toUtf8(),
                      QStringLiteral("no se reconoce como cmd (o cmd bajo Wine) ni como un shell POSIX"));
  }
  // A drive folder without drive C: would make both script files missing,
  // and the embedded update would run on both databases.
  if (!carpetaUnidades.isEmpty())
    if (const auto porque = anfitrion::CarpetaUnidadesInservible(carpetaUnidades))
      return incorrecto("ZEFI_DOSDEVICES", carpetaUnidades.toUtf8(), *porque,
                        anfitrion::CarpetaUnidadesPorDefecto());
  // The file stands in for the whole local-machine hive, which Windows
  // always has; a key or a value missing from it is a failure of the run.
  if (!archivoRegistro.isEmpty())
    if (const auto porque = anfitrion::ArchivoRegistroInservible(archivoRegistro))
      return incorrecto("ZEFI_REGISTRO", archivoRegistro.toUtf8(), *porque,
                        anfitrion::ArchivoRegistroPorDefecto());
  return {};
}

}  // namespace zefi
