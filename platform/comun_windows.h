// What the Windows host's files share: the program's folder, and the pieces
// of the checks on who made or may change an object. Windows only.
#pragma once

#include <windows.h>

#include <QString>

namespace zefi::windows {

// This program's folder, without a final "\\"; empty when it cannot be told.
QString CarpetaPrograma();

// Whether `sid` is this program's user, or the owner that what this program
// makes gets (Administrators for an elevated administrator).
bool EsUsuarioActual(PSID sid);

// The system's text for a Win32 error code, trimmed; the number when the
// system has none.
QString TextoError(DWORD codigo);

// "S-1-5-…"; empty when it cannot be written.
QString TextoSid(PSID sid);

// A security descriptor made from SDDL text, as the attributes that a
// Create… call takes; no attributes (the default) when the text is refused.
class DescriptorSeguridad {
 public:
  explicit DescriptorSeguridad(const wchar_t* sddl);
  DescriptorSeguridad(const DescriptorSeguridad&) = delete;
  DescriptorSeguridad& operator=(const DescriptorSeguridad&) = delete;
  ~DescriptorSeguridad();
  SECURITY_ATTRIBUTES* Atributos();

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES atributos_{};
};

}  // namespace zefi::windows
