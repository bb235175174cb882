#include "platform/ajustes.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace zefi {

Ajustes Ajustes::DelEntorno() {
  const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  auto valor = [&](const char* nombre, const QString& defecto) {
    const QString v = env.value(QString::fromLatin1(nombre));
    return v.isEmpty() ? defecto : v;
  };
  Ajustes a;
  a.archivoRegistro = valor("ZEFI_REGISTRO", anfitrion::ArchivoRegistroPorDefecto());
  a.carpetaUnidades = valor("ZEFI_DOSDEVICES", anfitrion::CarpetaUnidadesPorDefecto());
  a.plantillaOdbc = valor("ZEFI_ODBC", anfitrion::PlantillaOdbcPorDefecto());
  bool ok = false;
  const int segundos = env.value(QStringLiteral("ZEFI_TIEMPO_LOGIN")).toInt(&ok);
  a.segundosLogin = (ok && segundos > 0) ? segundos : 30;
  const QString interprete = env.value(QStringLiteral("ZEFI_INTERPRETE"));
  a.interprete = interprete.isEmpty() ? anfitrion::InterpretePorDefecto()
                                      : QProcess::splitCommand(interprete);
  a.codigoPagina = valor("ZEFI_CODIGO_PAGINA", QString::fromLatin1(anfitrion::CodigoPaginaPorDefecto())).toLatin1();
  return a;
}

}  // namespace zefi
