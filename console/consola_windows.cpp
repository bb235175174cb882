#include <windows.h>

#include <io.h>
#include <shellapi.h>

#include <QCoreApplication>
#include <QFile>

#include <string>

#include "console/consola.h"
#include "console/consola_windows.h"
#include "platform/comun_windows.h"
#include "platform/diferidas_windows.h"

namespace zefi::consola {
namespace {

bool ManijaUtil(DWORD cual) {
  const HANDLE h = ::GetStdHandle(cual);
  return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetFileType(h) != FILE_TYPE_UNKNOWN;
}

HANDLE ManijaDe(std::FILE* flujo) {
  const int fd = ::_fileno(flujo);
  return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

bool EsConsola(std::FILE* flujo) {
  DWORD modo = 0;
  const HANDLE h = ManijaDe(flujo);
  return h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &modo) != 0;
}

// The program's folder as QT_PLUGIN_PATH can carry it: Qt reads the
// variable in the ANSI code page and splits it at ";". The short name
// serves a folder whose name the page lacks. Empty when neither serves.
QByteArray CarpetaEnAnsi(const QString& carpeta) {
  auto sirve = [](const QString& c) {
    const QByteArray ansi = QFile::encodeName(c);
    return !c.isEmpty() && !c.contains(u';') && QFile::decodeName(ansi) == c ? ansi : QByteArray();
  };
  if (QByteArray ansi = sirve(carpeta); !ansi.isEmpty()) return ansi;
  wchar_t corta[MAX_PATH * 4];
  const DWORD n = ::GetShortPathNameW(reinterpret_cast<const wchar_t*>(carpeta.utf16()), corta, MAX_PATH * 4);
  if (n == 0 || n >= MAX_PATH * 4) return {};
  return sirve(QString::fromWCharArray(corta, static_cast<qsizetype>(n)));
}

}  // namespace

void LimitaCargas(std::function<int(const Fallo&)> alFaltar) {
  // Not SetDefaultDllDirectories: it would change the search for every DLL
  // of the process, the installed system's components' dependencies
  // included, which sit on PATH or beside them. The program's own
  // delay-loaded DLLs come from the system folder through the helper's
  // hook (platform/diferidas_windows.cpp).
  diferidas::AlFaltar(std::move(alFaltar));
  ::SetDllDirectoryW(L"");
  // Qt lists its plugin folders once before the application object (here)
  // and again when it is made, adding the program's folder then; paths set
  // here are replayed over the second list as changes to the first, so a
  // folder that the first list lacked would stay. The program's folder goes
  // in the first list through QT_PLUGIN_PATH, only while it is read, and
  // the change "remove everything" takes it out of the second. qt.conf
  // comes from the program's own resources (packaging/windows/qt.conf), so
  // one beside it is never read.
  // The variable's own folders, which Qt adds to both lists, go too.
  const bool habia = qEnvironmentVariableIsSet("QT_PLUGIN_PATH");
  const QByteArray antes = qgetenv("QT_PLUGIN_PATH");
  const QByteArray carpeta = CarpetaEnAnsi(windows::CarpetaPrograma());
  if (!carpeta.isEmpty()) qputenv("QT_PLUGIN_PATH", antes.isEmpty() ? carpeta : carpeta + ';' + antes);
  QCoreApplication::setLibraryPaths({});
  if (habia)
    qputenv("QT_PLUGIN_PATH", antes);
  else
    qunsetenv("QT_PLUGIN_PATH");
}

// What reads redirected output (cmd's type and findstr, PowerShell 5.1)
// takes it in the console's page, which is the OEM one unless changed, not
// in the ANSI one.
UINT PaginaRedirigida() {
  const UINT consola = ::GetConsoleOutputCP();  // 0 without a console
  return consola != 0 ? consola : ::GetOEMCP();
}

QByteArray EnPagina(const QString& texto, UINT pagina) {
  if (texto.isEmpty()) return {};
  const auto* ancho = reinterpret_cast<const wchar_t*>(texto.utf16());
  const int largo = static_cast<int>(texto.size());
  const int n = ::WideCharToMultiByte(pagina, 0, ancho, largo, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return texto.toLocal8Bit();
  QByteArray bytes(n, Qt::Uninitialized);
  ::WideCharToMultiByte(pagina, 0, ancho, largo, bytes.data(), n, nullptr, nullptr);
  return bytes;
}

void Prepara() {
  const bool salida = ManijaUtil(STD_OUTPUT_HANDLE);
  const bool error = ManijaUtil(STD_ERROR_HANDLE);
  // Attached whatever the handles are (both redirected with "> f 2>&1", or
  // inherited from a console): only then do Ctrl+C and a closed console
  // reach the program. What was redirected stays where it was sent.
  if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (!salida) std::freopen("CONOUT$", "w", stdout);
  if (!error) std::freopen("CONOUT$", "w", stderr);
}

QStringList Argumentos(int, char**) {
  // The wide command line: the 8-bit argv has lost what the ANSI code page lacks.
  int n = 0;
  LPWSTR* lista = ::CommandLineToArgvW(::GetCommandLineW(), &n);
  QStringList argumentos;
  for (int i = 0; i < n; ++i) {
    const QString a = QString::fromWCharArray(lista[i]);
    argumentos << (i > 0 && a == QLatin1String("/?") ? QStringLiteral("--help") : a);
  }
  ::LocalFree(lista);
  return argumentos;
}

std::optional<uint32_t> BanderasEstacion() {
  USEROBJECTFLAGS banderas{};
  DWORD largo = 0;
  if (!::GetUserObjectInformationW(::GetProcessWindowStation(), UOI_FLAGS, &banderas, sizeof banderas, &largo))
    return std::nullopt;
  return banderas.dwFlags;
}

bool EstacionVisible(std::optional<uint32_t> banderas) { return !banderas || (*banderas & WSF_VISIBLE) != 0; }

bool HayPantalla() { return EstacionVisible(BanderasEstacion()); }

QString SinPantalla() { return QStringLiteral("la sesi\u00f3n no tiene escritorio"); }

bool EsTerminal(std::FILE* flujo) { return EsConsola(flujo); }

void Escribe(std::FILE* flujo, const QString& texto) {
  if (EsConsola(flujo)) {
    std::fflush(flujo);
    DWORD escritos = 0;
    ::WriteConsoleW(ManijaDe(flujo), texto.utf16(), static_cast<DWORD>(texto.size()), &escritos, nullptr);
    return;
  }
  const QByteArray bytes = EnPagina(texto, PaginaRedirigida());
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), flujo);
  std::fflush(flujo);
}

QString AyudaAjustes() {
  return QStringLiteral(
      "Ajustes (variables de entorno):\n"
      "  ZEFI_ODBC           la plantilla de la cadena de conexi\u00f3n (el controlador de SQL Server\n"
      "                      m\u00e1s nuevo instalado: ODBC Driver 18 o 17 for SQL Server, o SQL Server;\n"
      "                      DRIVER={SQL Server};SERVER={servidor};UID={usuario};PWD={clave})\n"
      "  ZEFI_TIEMPO_LOGIN   segundos de espera del login, de 1 a 3600 (30)\n"
      "  ZEFI_PLAZO_PARADA   segundos que se le dan al lote en curso tras una parada, de\n"
      "                      1 a 3600 (30)\n"
      "  ZEFI_CODIGO_PAGINA  el c\u00f3digo de p\u00e1gina de logs y scripts sin marca (el ANSI del "
      "sistema)\n"
      "El registro, el cifrado y la fecha los dan los componentes instalados del sistema ZEFI.\n");
}

}  // namespace zefi::consola
