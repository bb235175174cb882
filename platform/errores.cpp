#include "platform/errores.h"

namespace zefi::errores {

QString Descripcion(int32_t numero) {
  switch (numero) {
    case kArgumentoNoValido: return QStringLiteral("Llamada a procedimiento o argumento no v\u00e1lido");
    case kDesbordamiento: return QStringLiteral("Desbordamiento");
    case kSinMemoria: return QStringLiteral("Memoria insuficiente");
    case kSubindiceFueraDeIntervalo: return QStringLiteral("El sub\u00edndice est\u00e1 fuera del intervalo");
    case kInterrupcion: return QStringLiteral("Se ha producido una interrupci\u00f3n");
    case kTiposNoCoinciden: return QStringLiteral("No coinciden los tipos");
    case kSinEspacioCadenas: return QStringLiteral("No hay espacio suficiente para cadenas");
    case kErrorCargaDll: return QStringLiteral("Error al cargar la DLL");
    case kNombreArchivoIncorrecto: return QStringLiteral("Nombre o n\u00famero de archivo incorrecto");
    case kArchivoNoEncontrado: return QStringLiteral("No se ha encontrado el archivo");
    case kErrorES: return QStringLiteral("Error de E/S en el dispositivo");
    case kDiscoLleno: return QStringLiteral("Disco lleno");
    case kEntradaPasaDelFinal: return QStringLiteral("La entrada pasa del final del archivo");
    case kDispositivoNoDisponible: return QStringLiteral("Dispositivo no disponible");
    case kPermisoDenegado: return QStringLiteral("Permiso denegado");
    case kAccesoRuta: return QStringLiteral("Error de acceso a la ruta o el archivo");
    case kRutaNoEncontrada: return QStringLiteral("No se ha encontrado la ruta de acceso");
    case kUsoNoValidoNull: return QStringLiteral("Uso no v\u00e1lido de Null");
    case kNoSePuedeCrearObjeto: return QStringLiteral("El componente ActiveX no puede crear el objeto");
    case kObjetoNoAdmite: return QStringLiteral("El objeto no admite esta propiedad o m\u00e9todo");
    case kArgumentoConNombre: return QStringLiteral("No se encontr\u00f3 el argumento con nombre");
    case kArgumentoNoOpcional: return QStringLiteral("El argumento no es opcional");
    case kNumeroArgumentos:
      return QStringLiteral("N\u00famero de argumentos incorrecto o asignaci\u00f3n de propiedad no v\u00e1lida");
    case kPuntoEntradaDll: return QStringLiteral("No se encuentra el punto de entrada de la DLL");
    case kServidorRemoto:
      return QStringLiteral("El equipo servidor remoto no existe o no est\u00e1 disponible");
    case kErrorCifrado: return QStringLiteral("Error en el componente de cifrado");
    case kErrorRegistro: return QStringLiteral("Error al leer o escribir el registro");
    case kErrorOdbc: return QStringLiteral("Error en la llamada ODBC");
    default: return {};
  }
}

Fallo Crea(int32_t numero, const QString& detalle) {
  QString texto = Descripcion(numero);
  // Crea(kArchivoNoEncontrado, "a.txt") gives "No se ha encontrado el archivo: a.txt"; with an
  // empty detail the separator is left out too.
  if (!detalle.isEmpty()) texto += QStringLiteral(": ") + detalle;
  // causa stays empty; a caller that knows the host's reason has to set it on the returned value.
  return Fallo{numero, texto};
}

}  // namespace zefi::errores
