// The Windows host's files and logs: reading, writing and deleting the files
// that the tool names, and whether a log may be written where its name leads.
#include "platform/entorno_windows.h"

#include <QString>

#include <memory>
#include <utility>

#include "platform/comun_windows.h"
#include "platform/errores.h"
#include "platform/lector_texto.h"

namespace zefi::windows {

QString RutaFinal(HANDLE h) {
  wchar_t final[MAX_PATH * 4];
  const DWORD n = ::GetFinalPathNameByHandleW(h, final, MAX_PATH * 4, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n == 0 || n >= MAX_PATH * 4) return {};
  QString real = QString::fromWCharArray(final, static_cast<qsizetype>(n));
  if (real.startsWith(QStringLiteral("\\\\?\\UNC\\")))
    real = QStringLiteral("\\\\") + real.mid(8);
  else if (real.startsWith(QStringLiteral("\\\\?\\")))
    real = real.mid(4);
  return real;
}

namespace {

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

  // Opened for reading, which takes READ_CONTROL: the list of the file read.
  QStringList OtrosQuePuedenCambiar() override { return OtrosQuePuedenCambiarDe(manija_.h); }

 private:
  Manija manija_;
  QString ruta_;
};

// Where the names of `completa` (an absolute path) that may be links
// begin: past "X:\" or "\\server\share\".
qsizetype LargoRaiz(const QString& completa) {
  if (!completa.startsWith(QStringLiteral("\\\\"))) return qMin<qsizetype>(3, completa.size());
  qsizetype i = completa.indexOf(u'\\', 2);
  if (i >= 0) i = completa.indexOf(u'\\', i + 1);
  return i < 0 ? completa.size() : i + 1;
}

// Whether the name is a link: a symbolic link, a junction or any other
// reparse point that stands for another name. Other reparse points
// (deduplicated or cloud files) hold their own data. Wine shows a host link
// as a reparse point without a tag.
bool EsEnlace(const QString& ruta) {
  const DWORD atributos = ::GetFileAttributesW(Ancha(ruta));
  if (atributos == INVALID_FILE_ATTRIBUTES || !(atributos & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  WIN32_FIND_DATAW datos;
  const HANDLE busca = ::FindFirstFileW(Ancha(ruta), &datos);
  if (busca == INVALID_HANDLE_VALUE) return true;
  ::FindClose(busca);
  return datos.dwReserved0 == 0 || IsReparseTagNameSurrogate(datos.dwReserved0);
}

// `ruta` with its long names, as the file system gives a handle's path.
QString RutaLarga(const QString& ruta) {
  wchar_t larga[MAX_PATH * 4];
  const DWORD n = ::GetLongPathNameW(Ancha(ruta), larga, MAX_PATH * 4);
  if (n == 0 || n >= MAX_PATH * 4) return ruta;
  return QString::fromWCharArray(larga, static_cast<qsizetype>(n));
}

// Whether the log just opened as `h` at `completa` (an absolute path) is
// the file meant, and one that the program may write: one name only (a
// hard link would take the entry into a file of another's choosing), owned
// by administration or by the running user, and reached by its own name.
// A link among its folders, a mount point included, is allowed when only
// administration could have made it, and the name still leads to the same
// file once they are checked.
bool LogSeguro(HANDLE h, const QString& completa) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) return false;
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) return false;
  if (info.nNumberOfLinks != 1) return false;
  const Seguridad suya(h);
  if (!suya.leida || !(EsAdministracion(suya.dueno) || windows::EsUsuarioActual(suya.dueno))) return false;
  const QString final = RutaFinal(h);
  if (!final.isEmpty() && final.compare(RutaLarga(completa), Qt::CaseInsensitive) == 0) return true;
  bool alguno = false;
  for (qsizetype i = LargoRaiz(completa); i <= completa.size(); ++i) {
    if (i < completa.size() && completa[i] != u'\\') continue;
    const QString parte = completa.left(i);
    if (!EsEnlace(parte)) continue;
    if (!EnlaceDeAdministracion(parte)) return false;
    alguno = true;
  }
  if (!alguno) return false;
  Manija otra;
  otra.h = ::CreateFileW(Ancha(completa), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  return otra.h != INVALID_HANDLE_VALUE && IdDe(otra.h) == IdDe(h);
}

}  // namespace

bool EntornoWindows::ExisteArchivo(const QString& ruta) {
  auto datos = Datos(Mapea(ruta));
  if (!datos) return false;
  constexpr DWORD kNoNormal = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  return (datos.valor().dwFileAttributes & kNoNormal) == 0;
}

Resultado<int64_t> EntornoWindows::LongitudArchivo(const QString& ruta) {
  auto datos = DatosArchivo(Mapea(ruta), errores::kAccesoRuta);
  if (!datos) return Renombra(datos.fallo(), Mapea(ruta), ruta);
  return (static_cast<int64_t>(datos.valor().nFileSizeHigh) << 32) | datos.valor().nFileSizeLow;
}

Resultado<std::unique_ptr<LectorLineas>> EntornoWindows::AbreLectura(const QString& ruta) {
  const QString r = Mapea(ruta);
  if (auto datos = DatosArchivo(r, errores::kAccesoRuta); !datos) return Renombra(datos.fallo(), r, ruta);
  // Sharing reading only: the script is sent as it was read and checked,
  // whoever may change the file.
  HANDLE h = ::CreateFileW(Ancha(r), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FalloUltimo(ruta);
  return CreaLectorLineas(std::make_unique<FuenteManija>(h, ruta), codigo_);
}

// A log that LogSeguro refuses sends its entry to a new file beside it.
// The refusal comes before any piece is taken, so the new file gets them all.
Resultado<QString> EntornoWindows::AgregaArchivoPorTrozos(const QString& ruta, const Trozos& trozos) {
  return AgregaODesvia(ruta, [this, &trozos](const QString& archivo, bool nuevo, bool& rechazado) {
    return Escribe(archivo, trozos, nuevo ? Modo::kNuevo : Modo::kAgrega, &rechazado);
  });
}

Estado EntornoWindows::BorraArchivo(const QString& ruta) {
  const QString r = Mapea(ruta);
  if (auto datos = DatosArchivo(r, errores::kArchivoNoEncontrado); !datos) return Renombra(datos.fallo(), r, ruta);
  // DeleteFile does not force: a read-only file gives access denied.
  if (!::DeleteFileW(Ancha(r))) return FalloUltimo(ruta);
  return {};
}

Fallo EntornoWindows::Renombra(Fallo f, const QString& anfitrion, const QString& ruta) {
  if (anfitrion != ruta) f.descripcion.replace(anfitrion, ruta);
  return f;
}

Estado EntornoWindows::Escribe(const QString& ruta, const Trozos& trozos, Modo modo, bool* rechazado) {
  const bool agregar = modo != Modo::kCrea;
  const QString r = Mapea(ruta);
  if (auto datos = Datos(r)) {
    const DWORD atributos = datos.valor().dwFileAttributes;
    if (atributos & FILE_ATTRIBUTE_DIRECTORY) return errores::Crea(errores::kAccesoRuta, ruta);
    // Said here too: an administrator's account (or Wine's root) may
    // otherwise open it for writing.
    if (atributos & FILE_ATTRIBUTE_READONLY) return errores::Crea(errores::kPermisoDenegado, ruta);
  }
  const QString completa = RutaCompleta(r);
  const DWORD acceso = (agregar ? FILE_APPEND_DATA : GENERIC_WRITE) | READ_CONTROL | FILE_READ_ATTRIBUTES;
  Manija h;
  bool nuevo = false;
  for (int intento = 0; h.h == INVALID_HANDLE_VALUE && intento < 3; ++intento) {
    // A link in place of the file is opened itself, never followed.
    if (modo != Modo::kNuevo) {
      h.h = ::CreateFileW(Ancha(completa), acceso, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      if (h.h != INVALID_HANDLE_VALUE) break;
      if (::GetLastError() != ERROR_FILE_NOT_FOUND) return FalloUltimo(ruta);
    }
    h.h = ::CreateFileW(Ancha(completa), acceso | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h.h != INVALID_HANDLE_VALUE) {
      nuevo = true;
      break;
    }
    if (::GetLastError() != ERROR_FILE_EXISTS || modo == Modo::kNuevo) return FalloUltimo(ruta);
  }
  if (h.h == INVALID_HANDLE_VALUE) return FalloUltimo(ruta);
  if (!LogSeguro(h.h, completa)) {
    if (nuevo) {
      FILE_DISPOSITION_INFO borrar{TRUE};
      ::SetFileInformationByHandle(h.h, FileDispositionInfo, &borrar, sizeof borrar);
    }
    if (rechazado != nullptr) *rechazado = true;
    return errores::Crea(errores::kAccesoRuta, ruta);
  }
  if (!agregar && !nuevo && !::SetEndOfFile(h.h)) return FalloUltimo(ruta);
  const Estado escrito = EscribeTrozos(trozos, codigo_, [&](QByteArrayView bytes) -> Estado {
    qsizetype escritos = 0;
    while (escritos < bytes.size()) {
      const DWORD pedido = static_cast<DWORD>(qMin<qsizetype>(bytes.size() - escritos, 1 << 30));
      DWORD n = 0;
      if (!::WriteFile(h.h, bytes.constData() + escritos, pedido, &n, nullptr)) return FalloUltimo(ruta);
      escritos += n;
    }
    return {};
  });
  if (!escrito) return escrito;
  // Some file systems report a full disk only when the data is flushed.
  const HANDLE cerrar = std::exchange(h.h, INVALID_HANDLE_VALUE);
  if (!::CloseHandle(cerrar)) return FalloUltimo(ruta);
  return {};
}

}  // namespace zefi::windows
