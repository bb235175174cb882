/*
 * Asks Win32 about the running process and turns error codes and SIDs into Qt text. A failed call
 * shows as an empty or substitute text, false or a null pointer. What the system allocates is
 * freed with LocalFree, the descriptor in its destructor.
 */
#include "platform/comun_windows.h"

#include <sddl.h>

#include <string>

namespace zefi::windows {

QString CarpetaPrograma() {
  std::wstring ruta(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, ruta.data(), static_cast<DWORD>(ruta.size()));
    if (n == 0) return {};
    // A cut path returns the buffer's full size, so only a smaller count is the whole path. The
    // size doubles from 260; the last try has 33280 characters.
    if (n < ruta.size()) {
      ruta.resize(n);
      break;
    }
    if (ruta.size() >= 32768) return {};
    ruta.resize(ruta.size() * 2);
  }
  const QString completa = QString::fromStdWString(ruta);
  return completa.left(qMax(0, static_cast<int>(completa.lastIndexOf(u'\\'))));
}

bool EsUsuarioActual(PSID sid) {
  if (sid == nullptr || !::IsValidSid(sid)) return false;
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  // Room for the struct and the longest SID, which the system writes into the same buffer.
  alignas(TOKEN_USER) char usuario[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER)];
  alignas(TOKEN_OWNER) char dueno[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_OWNER)];
  DWORD largo = 0;
  const bool es = (::GetTokenInformation(token, TokenUser, usuario, sizeof usuario, &largo) &&
                   ::EqualSid(sid, reinterpret_cast<TOKEN_USER*>(usuario)->User.Sid)) ||
                  (::GetTokenInformation(token, TokenOwner, dueno, sizeof dueno, &largo) &&
                   ::EqualSid(sid, reinterpret_cast<TOKEN_OWNER*>(dueno)->Owner));
  ::CloseHandle(token);
  return es;
}

QString TextoError(DWORD codigo) {
  wchar_t* texto = nullptr;
  // Without IGNORE_INSERTS, a message holding %1 would look for arguments that are not given here.
  const DWORD largo = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      codigo, 0, reinterpret_cast<wchar_t*>(&texto), 0, nullptr);
  QString s = largo > 0 ? QString::fromWCharArray(texto, static_cast<qsizetype>(largo)).trimmed() : QString();
  if (texto != nullptr) ::LocalFree(texto);
  return s.isEmpty() ? QStringLiteral("error %1").arg(codigo) : s;
}

QString TextoSid(PSID sid) {
  wchar_t* texto = nullptr;
  if (!::ConvertSidToStringSidW(sid, &texto)) return {};
  const QString t = QString::fromWCharArray(texto);
  ::LocalFree(texto);
  return t;
}

DescriptorSeguridad::DescriptorSeguridad(const wchar_t* sddl) {
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor_, nullptr))
    descriptor_ = nullptr;
}

DescriptorSeguridad::~DescriptorSeguridad() {
  if (descriptor_ != nullptr) ::LocalFree(descriptor_);
}

SECURITY_ATTRIBUTES* DescriptorSeguridad::Atributos() {
  // The result points into this object, which must outlive the call that uses it. FALSE keeps
  // child processes from inheriting the handle.
  atributos_ = {sizeof(SECURITY_ATTRIBUTES), descriptor_, FALSE};
  return descriptor_ != nullptr ? &atributos_ : nullptr;
}

}  // namespace zefi::windows
