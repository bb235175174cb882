#include "platform/ajustes.h"

#include <QProcess>

#include "platform/codigo_pagina.h"
#include "platform/errores.h"
#include "platform/una_linea.h"

namespace zefi {

namespace {

// The last component of a program word, with either separator, lower case.
QString NombrePrograma(const QString& palabra) {
  return palabra.mid(qMax(palabra.lastIndexOf(u'/'), palabra.lastIndexOf(u'\\')) + 1).toLower();
}

}  // namespace

// A rule that an administrator can state, rather than a reading of each
// wrapper's options: whatever the words before it, the first program named
// is the one that reads the batch.
std::optional<TipoInterprete> ClasificaInterprete(const QStringList& interprete) {
  static const QStringList shells = {QStringLiteral("sh"),   QStringLiteral("bash"), QStringLiteral("dash"),
                                     QStringLiteral("ash"),  QStringLiteral("ksh"),  QStringLiteral("mksh"),
                                     QStringLiteral("zsh"),  QStringLiteral("yash"), QStringLiteral("posh"),
                                     QStringLiteral("busybox")};
  for (const QString& palabra : interprete) {
    if (palabra.contains(u'=')) continue;  // SHELL=/bin/sh sets a variable, it runs nothing
    const QString nombre = NombrePrograma(palabra);
    if (nombre == u"cmd" || nombre == u"cmd.exe") return TipoInterprete::kCmd;
    if (shells.contains(nombre)) return TipoInterprete::kShellPosix;
  }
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
                      QStringLiteral("no nombra cmd ni un shell POSIX (sh, bash, dash...)"));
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
