// The Windows host: paths are the host's own, text goes through the
// configured code page (the system's ANSI code page unless one is set), and
// host errors through FalloWindows into the tool's numbers.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <QDir>
#include <QProcessEnvironment>

#include <utility>

#include "platform/ajustes.h"
#include "platform/codigo_pagina.h"
#include "platform/entorno_anfitrion.h"
#include "platform/errores.h"
#include "platform/lector_texto.h"

namespace zefi {

namespace anfitrion {
// The registry is the system's own, reached through the installed
// components; drives are the system's own too.
QString ArchivoRegistroPorDefecto() { return {}; }
QString CarpetaUnidadesPorDefecto() { return {}; }
QStringList InterpretePorDefecto() {
  const QString comspec = QProcessEnvironment::systemEnvironment().value(QStringLiteral("ComSpec"));
  return {comspec.isEmpty() ? QStringLiteral("cmd.exe") : comspec};
}
// The ODBC driver for SQL Server that every Windows installs.
QString PlantillaOdbcPorDefecto() {
  return QStringLiteral("DRIVER={SQL Server};SERVER={servidor};UID={usuario};PWD={clave}");
}
QByteArray CodigoPaginaPorDefecto() { return QByteArrayLiteral("Locale"); }
}  // namespace anfitrion

namespace {

const wchar_t* Ancha(const QString& texto) { return reinterpret_cast<const wchar_t*>(texto.utf16()); }

Fallo FalloWindows(DWORD codigo, const QString& ruta) {
  int32_t numero = errores::kAccesoRuta;
  switch (codigo) {
    case ERROR_FILE_NOT_FOUND:
      numero = errores::kArchivoNoEncontrado;
      break;
    case ERROR_PATH_NOT_FOUND:
      numero = errores::kRutaNoEncontrada;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      numero = errores::kPermisoDenegado;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      numero = errores::kDiscoLleno;
      break;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      numero = errores::kNombreArchivoIncorrecto;
      break;
    case ERROR_NOT_READY:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DEV_NOT_EXIST:
      numero = errores::kDispositivoNoDisponible;
      break;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_IO_DEVICE:
      numero = errores::kErrorES;
      break;
    default:
      break;
  }
  return errores::Crea(numero, ruta);
}

Fallo FalloUltimo(const QString& ruta) { return FalloWindows(::GetLastError(), ruta); }

// Closes the handle it holds, if any, when it goes.
struct Manija {
  HANDLE h = INVALID_HANDLE_VALUE;
  ~Manija() {
    if (h != INVALID_HANDLE_VALUE && h != nullptr) ::CloseHandle(h);
  }
};

// What the file system says of `ruta`, or a failure when it cannot be
// looked up. Wildcards are not expanded: "*" and "?" make an invalid name.
Resultado<WIN32_FILE_ATTRIBUTE_DATA> Datos(const QString& ruta) {
  WIN32_FILE_ATTRIBUTE_DATA datos;
  if (!::GetFileAttributesExW(Ancha(ruta), GetFileExInfoStandard, &datos)) return FalloUltimo(ruta);
  return datos;
}

// The same of a file that must not be a folder; a folder fails with
// `siEsCarpeta`.
Resultado<WIN32_FILE_ATTRIBUTE_DATA> DatosArchivo(const QString& ruta, int32_t siEsCarpeta) {
  auto datos = Datos(ruta);
  if (datos && (datos.valor().dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return errores::Crea(siEsCarpeta, ruta);
  return datos;
}

class FuenteManija : public FuenteBytes {
 public:
  FuenteManija(HANDLE h, QString ruta) : ruta_(std::move(ruta)) { manija_.h = h; }

  Resultado<QByteArray> Lee(qsizetype maximo) override {
    const DWORD pedido = static_cast<DWORD>(qMin<qsizetype>(maximo, 1 << 30));
    QByteArray bytes(pedido, Qt::Uninitialized);
    DWORD leidos = 0;
    if (!::ReadFile(manija_.h, bytes.data(), pedido, &leidos, nullptr)) return FalloUltimo(ruta_);
    bytes.truncate(leidos);
    return bytes;
  }

  Estado Rebobina() override {
    LARGE_INTEGER cero{};
    if (!::SetFilePointerEx(manija_.h, cero, nullptr, FILE_BEGIN)) return FalloUltimo(ruta_);
    return {};
  }

 private:
  Manija manija_;
  QString ruta_;
};

// Characters that cmd expands or stops at even inside double quotes: the
// script's path may not hold them.
bool RutaSeguraParaCmd(const QString& ruta) {
  for (QChar ch : ruta)
    if (ch.unicode() < 0x20 || ch == u'"' || ch == u'%') return false;
  return !ruta.isEmpty();
}

class EntornoWindows : public Entorno {
 public:
  explicit EntornoWindows(const Ajustes& ajustes)
      : interprete_(anfitrion::InterpretePorDefecto().first()), codigo_(ajustes.codigoPagina) {}

  bool ExisteArchivo(const QString& ruta) override {
    auto datos = Datos(ruta);
    if (!datos) return false;
    constexpr DWORD kNoNormal = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    return (datos.valor().dwFileAttributes & kNoNormal) == 0;
  }

  Resultado<int64_t> LongitudArchivo(const QString& ruta) override {
    auto datos = DatosArchivo(ruta, errores::kAccesoRuta);
    if (!datos) return datos.fallo();
    return (static_cast<int64_t>(datos.valor().nFileSizeHigh) << 32) | datos.valor().nFileSizeLow;
  }

  Resultado<std::unique_ptr<LectorLineas>> AbreLectura(const QString& ruta) override {
    if (auto datos = DatosArchivo(ruta, errores::kAccesoRuta); !datos) return datos.fallo();
    HANDLE h = ::CreateFileW(Ancha(ruta), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FalloUltimo(ruta);
    return CreaLectorLineas(std::make_unique<FuenteManija>(h, ruta), codigo_);
  }

  Estado CreaArchivo(const QString& ruta, const QString& texto) override {
    return Escribe(ruta, texto, false);
  }

  Estado AgregaArchivo(const QString& ruta, const QString& texto) override {
    return Escribe(ruta, texto, true);
  }

  Estado BorraArchivo(const QString& ruta) override {
    if (auto datos = DatosArchivo(ruta, errores::kArchivoNoEncontrado); !datos) return datos.fallo();
    // DeleteFile does not force: a read-only file gives access denied.
    if (!::DeleteFileW(Ancha(ruta))) return FalloUltimo(ruta);
    return {};
  }

  TipoInterprete Interprete() override { return TipoInterprete::kCmd; }

  // cmd runs the script and then deletes it itself, so the deletion does not
  // depend on this program still running; "del" does not force either.
  // /d skips the AutoRun commands and /v:off keeps "!" literal.
  Estado IniciaOculto(const QString& ruta, bool borrarAlTerminar) override {
    if (auto datos = DatosArchivo(ruta, errores::kArchivoNoEncontrado); !datos) return datos.fallo();
    const QString completa = QDir::toNativeSeparators(RutaCompleta(ruta));
    if (!RutaSeguraParaCmd(completa)) return errores::Crea(errores::kNombreArchivoIncorrecto, ruta);

    const QString entre = u'"' + completa + u'"';
    QString linea = u'"' + interprete_ + QStringLiteral("\" /d /v:off /c call ") + entre;
    if (borrarAlTerminar) linea += QStringLiteral(" & del /q ") + entre;

    SECURITY_ATTRIBUTES heredable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Manija nulo;
    nulo.h = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &heredable, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW inicio{};
    inicio.cb = sizeof inicio;
    inicio.dwFlags = STARTF_USESHOWWINDOW;
    inicio.wShowWindow = SW_HIDE;
    if (nulo.h != INVALID_HANDLE_VALUE) {
      inicio.dwFlags |= STARTF_USESTDHANDLES;
      inicio.hStdInput = inicio.hStdOutput = inicio.hStdError = nulo.h;
    }
    PROCESS_INFORMATION proceso{};
    std::wstring orden = linea.toStdWString();
    if (!::CreateProcessW(nullptr, orden.data(), nullptr, nullptr, nulo.h != INVALID_HANDLE_VALUE,
                          CREATE_NO_WINDOW, nullptr, nullptr, &inicio, &proceso)) {
      const DWORD codigo = ::GetLastError();
      if (codigo == ERROR_FILE_NOT_FOUND || codigo == ERROR_PATH_NOT_FOUND) {
        return errores::Crea(errores::kArchivoNoEncontrado,
                             interprete_ + QStringLiteral(", el int\u00e9rprete de comandos (ComSpec)"));
      }
      return FalloWindows(codigo, interprete_);
    }
    ::CloseHandle(proceso.hThread);
    ::CloseHandle(proceso.hProcess);
    return {};
  }

  QDateTime Ahora() override { return QDateTime::currentDateTime(); }

  QChar SeparadorFecha() override {
    wchar_t separador[8] = {};
    if (::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDATE, separador, 8) < 2) return u'/';
    return QChar(static_cast<char16_t>(separador[0]));
  }

  Resultado<QString> NombreEquipo() override {
    char nombre[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD largo = sizeof nombre;
    if (!::GetComputerNameA(nombre, &largo)) return FalloUltimo({});
    return QString::fromLocal8Bit(nombre, static_cast<qsizetype>(largo));
  }

  QString RutaAnfitrion(const QString& ruta) override {
    const QString completa = RutaCompleta(ruta);
    Manija h;
    h.h = ::CreateFileW(Ancha(completa), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h.h != INVALID_HANDLE_VALUE) {
      wchar_t final[MAX_PATH * 4];
      const DWORD n = ::GetFinalPathNameByHandleW(h.h, final, MAX_PATH * 4, FILE_NAME_NORMALIZED);
      if (n > 0 && n < MAX_PATH * 4) {
        QString real = QString::fromWCharArray(final, static_cast<qsizetype>(n));
        if (real.startsWith(QStringLiteral("\\\\?\\UNC\\")))
          real = QStringLiteral("\\\\") + real.mid(8);
        else if (real.startsWith(QStringLiteral("\\\\?\\")))
          real = real.mid(4);
        return real;
      }
    }
    return completa.isEmpty() ? ruta : QDir::toNativeSeparators(completa);
  }

 private:
  static QString RutaCompleta(const QString& ruta) {
    wchar_t completa[MAX_PATH * 4];
    const DWORD n = ::GetFullPathNameW(Ancha(ruta), MAX_PATH * 4, completa, nullptr);
    if (n == 0 || n >= MAX_PATH * 4) return ruta;
    return QString::fromWCharArray(completa, static_cast<qsizetype>(n));
  }

  // Creates (replacing) or appends, writes the text in one go and closes.
  // The folder is never created; a read-only file is not written.
  Estado Escribe(const QString& ruta, const QString& texto, bool agregar) {
    if (auto datos = Datos(ruta)) {
      const DWORD atributos = datos.valor().dwFileAttributes;
      if (atributos & FILE_ATTRIBUTE_DIRECTORY) return errores::Crea(errores::kAccesoRuta, ruta);
      // Said here too: an administrator's account (or Wine's root) may
      // otherwise open it for writing.
      if (atributos & FILE_ATTRIBUTE_READONLY) return errores::Crea(errores::kPermisoDenegado, ruta);
    }
    Manija h;
    h.h = ::CreateFileW(Ancha(ruta), agregar ? FILE_APPEND_DATA : GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                        agregar ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h.h == INVALID_HANDLE_VALUE) return FalloUltimo(ruta);
    const QByteArray bytes = codigo_.Codifica(texto);
    qsizetype escritos = 0;
    while (escritos < bytes.size()) {
      const DWORD pedido = static_cast<DWORD>(qMin<qsizetype>(bytes.size() - escritos, 1 << 30));
      DWORD n = 0;
      if (!::WriteFile(h.h, bytes.constData() + escritos, pedido, &n, nullptr)) return FalloUltimo(ruta);
      escritos += n;
    }
    // Some file systems report a full disk only when the data is flushed.
    const HANDLE cerrar = std::exchange(h.h, INVALID_HANDLE_VALUE);
    if (!::CloseHandle(cerrar)) return FalloUltimo(ruta);
    return {};
  }

  QString interprete_;
  CodigoPagina codigo_;
};

}  // namespace

std::unique_ptr<Entorno> CreaEntornoAnfitrion(const Ajustes& ajustes) {
  return std::make_unique<EntornoWindows>(ajustes);
}

Entorno& Entorno::PorDefecto() {
  static EntornoWindows anfitrion(Ajustes::DelEntorno());
  return anfitrion;
}

}  // namespace zefi
