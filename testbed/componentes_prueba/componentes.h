// The test stand-ins for the installed system's components, and a few test
// classes besides: their class names and identifiers, and their creation.
#pragma once

#include <windows.h>

#include <unknwn.h>

namespace zefi::prueba {

inline constexpr wchar_t kProgIdLector[] = L"Funciones_ZEFI.cls_Registry";
inline constexpr wchar_t kProgIdCifrador[] = L"SEGURIDAD.CCrypto";
inline constexpr wchar_t kProgIdEscritor[] = L"SysRegistry.clsRegistry";
// Members named as the system's, declared otherwise (componentes.idl).
inline constexpr wchar_t kProgIdVariantes[] = L"ZEFIPrueba.Variantes";
// An object without IDispatch.
inline constexpr wchar_t kProgIdSinDespacho[] = L"ZEFIPrueba.SinDespacho";
// A class whose class object refuses the caller (E_ACCESSDENIED).
inline constexpr wchar_t kProgIdDenegado[] = L"ZEFIPrueba.Denegado";
// A class whose server file does not exist.
inline constexpr wchar_t kProgIdSinModulo[] = L"ZEFIPrueba.SinModulo";
// A class registered only in the 64-bit view of the registry.
inline constexpr wchar_t kProgIdSolo64[] = L"ZEFIPrueba.Solo64";

// {4DE8580B-8063-4C77-955B-4E7EC3B3D565}
inline constexpr CLSID kClsidSinDespacho = {
    0x4de8580b, 0x8063, 0x4c77, {0x95, 0x5b, 0x4e, 0x7e, 0xc3, 0xb3, 0xd5, 0x65}};
// {86BD0D5B-D0B9-427D-B0A0-92FF0C831AEC}
inline constexpr CLSID kClsidDenegado = {
    0x86bd0d5b, 0xd0b9, 0x427d, {0xb0, 0xa0, 0x92, 0xff, 0x0c, 0x83, 0x1a, 0xec}};
// {D8ED770A-1F49-4508-B250-85809A964BF9}
inline constexpr CLSID kClsidSinModulo = {
    0xd8ed770a, 0x1f49, 0x4508, {0xb2, 0x50, 0x85, 0x80, 0x9a, 0x96, 0x4b, 0xf9}};
// {BA0CF981-5C4C-4A46-9735-F0890C3FF20C}
inline constexpr CLSID kClsidSolo64 = {
    0xba0cf981, 0x5c4c, 0x4a46, {0x97, 0x35, 0xf0, 0x89, 0x0c, 0x3f, 0xf2, 0x0c}};

// New objects with one reference.
IUnknown* CreaLectorRegistro();
IUnknown* CreaCifrador();
IUnknown* CreaEscritorRegistro();
IUnknown* CreaVariantes();
IUnknown* CreaSinDespacho();

}  // namespace zefi::prueba
