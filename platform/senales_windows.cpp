#include <windows.h>

#include <atomic>
#include <mutex>
#include <utility>

#include "platform/senales.h"

namespace zefi::senales {
namespace {

// The status of a run ended by a console event, as a POSIX shell reports
// one ended by SIGINT.
constexpr int kSalidaConsola = 130;

// The handler is a plain function that the system calls: what it hands the
// events to lives here, set once by Vigila.
std::function<void(const Senal&)>* avisoConsola = nullptr;
std::mutex* enOrden = nullptr;

void Avisa(const Senal& s);

BOOL WINAPI Manejador(DWORD tipo) {
  Senal s;
  s.numero = static_cast<int>(tipo);
  s.salida = kSalidaConsola;
  switch (tipo) {
    case CTRL_C_EVENT: s.nombre = QStringLiteral("CTRL_C_EVENT"); break;
    case CTRL_BREAK_EVENT: s.nombre = QStringLiteral("CTRL_BREAK_EVENT"); break;
    // The system ends the process soon after these whatever the handler
    // does (about 5 s after CTRL_CLOSE): the batch in progress is cancelled
    // at once, so that the lines are written in time.
    case CTRL_CLOSE_EVENT: s.nombre = QStringLiteral("CTRL_CLOSE_EVENT"); s.urgente = true; break;
    case CTRL_LOGOFF_EVENT: s.nombre = QStringLiteral("CTRL_LOGOFF_EVENT"); s.urgente = true; break;
    case CTRL_SHUTDOWN_EVENT: s.nombre = QStringLiteral("CTRL_SHUTDOWN_EVENT"); s.urgente = true; break;
    default: return FALSE;
  }
  // Each event gets a thread of its own: they are told one at a time.
  Avisa(s);
  // Returning from these lets the system end the process at once: the
  // program ends it itself once its lines are written.
  if (s.urgente) ::Sleep(INFINITE);
  return TRUE;
}

void Avisa(const Senal& s) {
  std::lock_guard<std::mutex> uno(*enOrden);
  (*avisoConsola)(s);
}

// Whether a shutdown-block reason should be up, and the window that shows
// it once its thread has made it.
std::atomic<bool> enviando{false};
std::atomic<HWND> ventanaSesion{nullptr};
constexpr UINT kCambiaEnvio = WM_APP + 1;
void AplicaEnvio(HWND ventana);

// A process that loaded user32 gets no CTRL_LOGOFF/CTRL_SHUTDOWN: a logoff
// or shutdown reaches it only as WM_QUERYENDSESSION and WM_ENDSESSION, sent
// to its top-level windows. This hidden one, on a thread of its own, hands
// the end of the session to the same path as the console's events, in the
// window and without it. Windows ends the process once WM_ENDSESSION
// returns, so it does not return: the program ends itself once its lines are
// written. While batches are sent, Windows shows why the session waits.
LRESULT CALLBACK Ventana(HWND ventana, UINT mensaje, WPARAM w, LPARAM l) {
  switch (mensaje) {
    case WM_QUERYENDSESSION:
      return TRUE;
    case kCambiaEnvio:
      AplicaEnvio(ventana);
      return 0;
    case WM_ENDSESSION: {
      if (w == FALSE) return 0;  // the session goes on
      Senal s;
      s.numero = (l & ENDSESSION_LOGOFF) != 0 ? CTRL_LOGOFF_EVENT : CTRL_SHUTDOWN_EVENT;
      s.nombre = QStringLiteral("WM_ENDSESSION");
      s.salida = kSalidaConsola;
      s.urgente = true;
      Avisa(s);
      ::Sleep(INFINITE);
      return 0;
    }
    default:
      return ::DefWindowProcW(ventana, mensaje, w, l);
  }
}

// On the window's own thread, which ShutdownBlockReasonCreate requires.
void AplicaEnvio(HWND ventana) {
  if (enviando)
    ::ShutdownBlockReasonCreate(
        ventana, L"ActualizaZEFI2_9_6_1 est\u00e1 enviando lotes a las bases de datos de ZEFI; si la sesi\u00f3n "
                 L"termina, cancela el lote en curso y lo anota en el log de errores.");
  else
    ::ShutdownBlockReasonDestroy(ventana);
}

DWORD WINAPI HiloSesion(LPVOID) {
  WNDCLASSW clase = {};
  clase.lpfnWndProc = Ventana;
  clase.hInstance = ::GetModuleHandleW(nullptr);
  clase.lpszClassName = L"ActualizaZEFI2_9_6_1-sesion";
  if (::RegisterClassW(&clase) == 0) return 0;
  // Top-level (message-only windows get no session messages), never shown.
  HWND ventana = ::CreateWindowExW(0, clase.lpszClassName, L"ActualizaZEFI2_9_6_1", WS_OVERLAPPED, 0, 0, 0, 0,
                                   nullptr, nullptr, clase.hInstance, nullptr);
  if (ventana == nullptr) return 0;
  ventanaSesion = ventana;
  AplicaEnvio(ventana);  // a run may have begun meanwhile
  MSG m;
  while (::GetMessageW(&m, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&m);
    ::DispatchMessageW(&m);
  }
  return 0;
}

}  // namespace

void Vigila(std::function<void(const Senal&)> aviso) {
  avisoConsola = new std::function<void(const Senal&)>(std::move(aviso));
  enOrden = new std::mutex;
  ::SetConsoleCtrlHandler(Manejador, TRUE);
  if (HANDLE hilo = ::CreateThread(nullptr, 0, HiloSesion, nullptr, 0, nullptr)) ::CloseHandle(hilo);
}

void EnviaLotes(bool si) {
  enviando = si;
  if (HWND ventana = ventanaSesion) ::PostMessageW(ventana, kCambiaEnvio, 0, 0);
}

void TerminaPor(const Senal& senal) {
  // Not ExitProcess: the program's other threads are not stopped first, and
  // DLL clean-up may wait for a lock one of them holds.
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(senal.salida));
  ::ExitProcess(static_cast<UINT>(senal.salida));
}

}  // namespace zefi::senales
