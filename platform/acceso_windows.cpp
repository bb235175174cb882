// Who else may change a file or folder of the Windows host, from its owner
// and its access list, and which links only administration could have made.
#include "platform/entorno_windows.h"

#include <aclapi.h>
#include <sddl.h>

#include <QString>
#include <QStringList>

#include "platform/comun_windows.h"

namespace zefi::windows {

namespace {

bool EsSid(PSID sid, const wchar_t* texto) {
  PSID otro = nullptr;
  if (!::ConvertStringSidToSidW(texto, &otro)) return false;
  const bool igual = ::EqualSid(sid, otro) != FALSE;
  ::LocalFree(otro);
  return igual;
}

// Who, besides those that `confiable` accepts, `dacl` lets do any of
// `derechos` to the file or folder it protects: their SIDs. A missing list
// lets everyone ("S-1-1-0"). Entries that only pass to what the folder will
// hold do not count; denials are not weighed.
QStringList OtrosCon(PACL dacl, bool (*confiable)(PSID), ACCESS_MASK derechos) {
  if (dacl == nullptr) return {QStringLiteral("S-1-1-0")};
  GENERIC_MAPPING archivo{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
  QStringList otros;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entrada = nullptr;
    if (!::GetAce(dacl, i, &entrada)) continue;
    const auto* cabeza = static_cast<ACE_HEADER*>(entrada);
    if (cabeza->AceType != ACCESS_ALLOWED_ACE_TYPE || (cabeza->AceFlags & INHERIT_ONLY_ACE)) continue;
    auto* permiso = static_cast<ACCESS_ALLOWED_ACE*>(entrada);
    PSID sid = &permiso->SidStart;
    ACCESS_MASK mascara = permiso->Mask;
    ::MapGenericMask(&mascara, &archivo);
    if (!(mascara & derechos) || confiable(sid)) continue;
    QString texto = windows::TextoSid(sid);
    if (texto.isEmpty()) texto = QStringLiteral("?");
    if (!otros.contains(texto)) otros << texto;
  }
  return otros;
}

// The account of `sid` (as text) as the system names it ("EQUIPO\\usuario",
// a group's name alone), or the SID itself.
QString NombreCuenta(const QString& sid) {
  PSID binario = nullptr;
  if (!::ConvertStringSidToSidW(Ancha(sid), &binario)) return sid;
  wchar_t nombre[256];
  wchar_t dominio[256];
  DWORD largoNombre = 256;
  DWORD largoDominio = 256;
  SID_NAME_USE uso;
  QString r = sid;
  if (::LookupAccountSidW(nullptr, binario, nombre, &largoNombre, dominio, &largoDominio, &uso))
    r = largoDominio > 0 && uso == SidTypeUser
            ? QString::fromWCharArray(dominio) + u'\\' + QString::fromWCharArray(nombre)
            : QString::fromWCharArray(nombre);
  ::LocalFree(binario);
  return r;
}

// Administration or the user this program runs as: whom a file of the
// installation may be left to.
bool Confiable(PSID sid) { return EsAdministracion(sid) || windows::EsUsuarioActual(sid); }

// What changes a link or a file, or lets it be removed.
constexpr ACCESS_MASK kCambia = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES | FILE_WRITE_EA |
                                DELETE | WRITE_DAC | WRITE_OWNER;

}  // namespace

bool EsAdministracion(PSID sid) {
  return sid != nullptr && ::IsValidSid(sid) &&
         (::IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || ::IsWellKnownSid(sid, WinLocalSystemSid) ||
          EsSid(sid, L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"));
}

QStringList OtrosQuePuedenCambiarDe(HANDLE h) {
  constexpr ACCESS_MASK kCarpeta = FILE_ADD_FILE | FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER;
  constexpr ACCESS_MASK kArchivo = FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC | WRITE_OWNER;
  // Which it is, when the handle may tell (FILE_READ_ATTRIBUTES); else both.
  BY_HANDLE_FILE_INFORMATION info;
  ACCESS_MASK derechos = kCarpeta | kArchivo;
  if (::GetFileInformationByHandle(h, &info))
    derechos = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? kCarpeta : kArchivo;
  const Seguridad suya(h);
  if (!suya.leida) return {};
  QStringList sids;
  if (suya.dueno != nullptr && !Confiable(suya.dueno)) sids << windows::TextoSid(suya.dueno);
  for (const QString& sid : OtrosCon(suya.dacl, Confiable, derechos))
    if (!sids.contains(sid)) sids << sid;
  QStringList nombres;
  for (const QString& sid : sids) nombres << NombreCuenta(sid);
  return nombres;
}

bool EnlaceDeAdministracion(const QString& ruta) {
  Manija enlace;
  enlace.h = ::CreateFileW(Ancha(ruta), READ_CONTROL | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (enlace.h == INVALID_HANDLE_VALUE) return false;
  const Seguridad suya(enlace.h);
  if (!suya.leida || !EsAdministracion(suya.dueno) ||
      !OtrosCon(suya.dacl, EsAdministracion, kCambia).isEmpty())
    return false;
  QString carpeta = ruta.left(ruta.lastIndexOf(u'\\'));
  if (carpeta.size() == 2 && carpeta[1] == u':') carpeta += u'\\';
  Manija padre;
  padre.h =
      ::CreateFileW(Ancha(carpeta), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (padre.h == INVALID_HANDLE_VALUE) return false;
  const Seguridad dePadre(padre.h);
  return dePadre.leida && EsAdministracion(dePadre.dueno) &&
         OtrosCon(dePadre.dacl, EsAdministracion, FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER).isEmpty();
}

QStringList EntornoWindows::OtrosQuePuedenCambiar(const QString& ruta) {
  QString r = Mapea(ruta);
  while (r.size() > 3 && (r.endsWith(u'\\') || r.endsWith(u'/'))) r.chop(1);
  Manija h;
  h.h = ::CreateFileW(Ancha(r), READ_CONTROL | FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h.h == INVALID_HANDLE_VALUE) return {};
  return OtrosQuePuedenCambiarDe(h.h);
}

}  // namespace zefi::windows
