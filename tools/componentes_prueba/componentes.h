// The test stand-ins for the installed system's components: their class
// names and identifiers, and their creation.
#pragma once

#include <windows.h>

#include <oaidl.h>

namespace zefi::prueba {

inline constexpr wchar_t kProgIdLector[] = L"Funciones_ZEFI.cls_Registry";
inline constexpr wchar_t kProgIdCifrador[] = L"SEGURIDAD.CCrypto";
inline constexpr wchar_t kProgIdEscritor[] = L"SysRegistry.clsRegistry";

// {7B2AC2F9-984C-4460-8CFC-CE2BB2325A07}
inline constexpr CLSID kClsidLector = {
    0x7b2ac2f9, 0x984c, 0x4460, {0x8c, 0xfc, 0xce, 0x2b, 0xb2, 0x32, 0x5a, 0x07}};
// {4A261AA1-2CDF-4AB2-8AEB-F13D545C9A66}
inline constexpr CLSID kClsidCifrador = {
    0x4a261aa1, 0x2cdf, 0x4ab2, {0x8a, 0xeb, 0xf1, 0x3d, 0x54, 0x5c, 0x9a, 0x66}};
// {E3ED2EEA-C1FC-49AE-BE36-F288B63D823D}
inline constexpr CLSID kClsidEscritor = {
    0xe3ed2eea, 0xc1fc, 0x49ae, {0xbe, 0x36, 0xf2, 0x88, 0xb6, 0x3d, 0x82, 0x3d}};

// New objects with one reference.
IDispatch* CreaLectorRegistro();
IDispatch* CreaCifrador();
IDispatch* CreaEscritorRegistro();

}  // namespace zefi::prueba
