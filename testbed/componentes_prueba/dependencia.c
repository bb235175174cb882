/* A DLL of the installed system's own that its components import, built
   twice under two names (dependencia-junto.dll, dependencia-path.dll): one
   sits beside the component, the other in a folder on PATH. Its one
   function, named by ZEFI_DEPENDENCIA, answers 1. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

__declspec(dllexport) int ZEFI_DEPENDENCIA(void) { return 1; }
