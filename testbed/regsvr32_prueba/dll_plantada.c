/* Stands in for a DLL that a user planted beside the program, in the tests
   under Wine only: copied there under the name of a DLL that the program
   uses, it appends its own path to dlls-cargadas.txt beside itself when a
   process loads it. It exports nothing the program needs. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <wchar.h>

BOOL WINAPI DllMain(HINSTANCE modulo, DWORD razon, LPVOID reservado) {
  (void)reservado;
  if (razon != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t ruta[MAX_PATH];
  wchar_t archivo[MAX_PATH];
  DWORD n = GetModuleFileNameW(modulo, ruta, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return TRUE;
  wcscpy(archivo, ruta);
  wchar_t* barra = wcsrchr(archivo, L'\\');
  if (barra == NULL || (size_t)(barra - archivo) + 20 >= MAX_PATH) return TRUE;
  wcscpy(barra + 1, L"dlls-cargadas.txt");
  char texto[MAX_PATH * 3 + 1];
  int largo = WideCharToMultiByte(CP_UTF8, 0, ruta, -1, texto, (int)sizeof texto - 1, NULL, NULL);
  if (largo <= 0) return TRUE;
  texto[largo - 1] = '\n';
  HANDLE h = CreateFileW(archivo, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, NULL);
  if (h == INVALID_HANDLE_VALUE) return TRUE;
  DWORD escritos = 0;
  WriteFile(h, texto, (DWORD)largo, &escritos, NULL);
  CloseHandle(h);
  return TRUE;
}
