/* Stands in for regsvr32 in the tests of the registration batch: put in
   place of the system's regsvr32.exe in a test prefix's system folders
   (tests/windows/prepara-prefijo.sh), it appends "regsvr32" and its
   arguments in UTF-8, one call a line, to regsvr32-llamadas.txt beside
   itself, and the program's name as its caller wrote it (the command
   line's first word) to regsvr32-ordenes.txt, and succeeds. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <wchar.h>

/* Appends `largo` bytes of `texto` to `nombre` beside this program. */
static int Agrega(const wchar_t* nombre, const char* texto, int largo) {
  wchar_t ruta[MAX_PATH];
  DWORD n = GetModuleFileNameW(NULL, ruta, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 0;
  wchar_t* barra = wcsrchr(ruta, L'\\');
  if (barra == NULL || (size_t)(barra - ruta) + wcslen(nombre) + 2 >= MAX_PATH) return 0;
  wcscpy(barra + 1, nombre);
  HANDLE h = CreateFileW(ruta, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, NULL);
  if (h == INVALID_HANDLE_VALUE) return 0;
  DWORD escritos = 0;
  BOOL bien = WriteFile(h, texto, (DWORD)largo, &escritos, NULL);
  CloseHandle(h);
  return bien;
}

int wmain(void) {
  /* The command line without the program's own name. */
  const wchar_t* inicio = GetCommandLineW();
  const wchar_t* linea = inicio;
  int entre_comillas = 0;
  while (*linea && (entre_comillas || (*linea != L' ' && *linea != L'\t'))) {
    if (*linea == L'"') entre_comillas = !entre_comillas;
    ++linea;
  }
  char orden[4096];
  int largo_orden = WideCharToMultiByte(CP_UTF8, 0, inicio, (int)(linea - inicio), orden,
                                        (int)sizeof orden - 1, NULL, NULL);
  if (largo_orden <= 0 && linea != inicio) return 1;
  orden[largo_orden] = '\n';
  while (*linea == L' ' || *linea == L'\t') ++linea;

  char texto[4096] = "regsvr32 ";
  const int cabeza = 9;
  int largo = WideCharToMultiByte(CP_UTF8, 0, linea, -1, texto + cabeza, (int)sizeof texto - cabeza - 1, NULL, NULL);
  if (largo <= 0) return 1;
  largo += cabeza;
  texto[largo - 1] = '\n';
  if (!Agrega(L"regsvr32-ordenes.txt", orden, largo_orden + 1)) return 1;
  return Agrega(L"regsvr32-llamadas.txt", texto, largo) ? 0 : 1;
}
