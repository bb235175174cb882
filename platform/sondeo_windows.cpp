#include <windows.h>

#include "platform/entorno_anfitrion.h"
#include "platform/errores.h"
#include "platform/sondeo.h"

namespace zefi::sondeo {
namespace {

const wchar_t* Ancha(const QString& texto) { return reinterpret_cast<const wchar_t*>(texto.utf16()); }

Fallo FalloDe(DWORD codigo, const QString& nombre) {
  switch (codigo) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
      return errores::Crea(errores::kRutaNoEncontrada, nombre);
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return errores::Crea(errores::kPermisoDenegado, nombre);
    case ERROR_NOT_READY:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return errores::Crea(errores::kDispositivoNoDisponible, nombre);
    default:
      return errores::Crea(errores::kAccesoRuta, nombre);
  }
}

}  // namespace

Estado CarpetaAdmiteArchivos(const Ajustes&, const QString& carpeta) {
  QString ruta = carpeta;
  while (ruta.size() > 3 && ruta.endsWith(u'\\')) ruta.chop(1);
  const DWORD atributos = ::GetFileAttributesW(Ancha(ruta));
  if (atributos == INVALID_FILE_ATTRIBUTES) return FalloDe(::GetLastError(), carpeta);
  if (!(atributos & FILE_ATTRIBUTE_DIRECTORY)) return errores::Crea(errores::kRutaNoEncontrada, carpeta);
  // Asking for the right to add a file is checked against the folder's
  // access list when the handle opens; nothing is written.
  const HANDLE h = ::CreateFileW(Ancha(ruta), FILE_ADD_FILE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FalloDe(::GetLastError(), carpeta);
  ::CloseHandle(h);
  return {};
}

// The run's own lookup: never the search order, which would find a cmd.exe
// planted beside this program first.
Resultado<QString> Interprete(const Ajustes&) { return BuscaInterprete({}); }

Estado SelloAlmacenable(const Ajustes&) {
  HKEY clave = nullptr;
  const LONG r = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\ZEFI", 0, KEY_SET_VALUE | KEY_WOW64_32KEY, &clave);
  if (r != ERROR_SUCCESS)
    return FalloDe(static_cast<DWORD>(r), QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\ZEFI"));
  ::RegCloseKey(clave);
  return {};
}

}  // namespace zefi::sondeo
