// The Windows host's Entorno, shared by the files that make it up: the class
// and what they all use. It is assembled in entorno_windows.cpp (the
// settings' defaults, error numbers, paths, the clock, the computer's name
// and the batch's encoding); its files and logs are in
// entorno_archivos_windows.cpp, the batch's process in lote_windows.cpp, who
// else may change a file and who owns it in acceso_windows.cpp. Windows only.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <aclapi.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ajustes.h"
#include "platform/codigo_pagina.h"
#include "platform/entorno.h"
#include "platform/fallo.h"

namespace zefi::windows {

inline const wchar_t* Ancha(const QString& texto) { return reinterpret_cast<const wchar_t*>(texto.utf16()); }

// Closes the handle it holds, if any, when it goes.
struct Manija {
  HANDLE h = INVALID_HANDLE_VALUE;
  ~Manija() {
    if (h != INVALID_HANDLE_VALUE && h != nullptr) ::CloseHandle(h);
  }
};

// Which file a handle is: its volume and its index on the volume.
struct IdArchivo {
  DWORD volumen = 0;
  DWORD alto = 0;
  DWORD bajo = 0;
  bool operator==(const IdArchivo&) const = default;
};

inline std::optional<IdArchivo> IdDe(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) return std::nullopt;
  return IdArchivo{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// entorno_windows.cpp
// A host error as one of the tool's failures about `ruta`.
Fallo FalloWindows(DWORD codigo, const QString& ruta);
Fallo FalloUltimo(const QString& ruta);
// The system folder, without a final "\\".
QString CarpetaSistema();

// entorno_archivos_windows.cpp
// The path of what `h` is, by the file system's own account: links and
// mount points resolved, in the "C:\..." or "\\server\share\..." form.
QString RutaFinal(HANDLE h);

// acceso_windows.cpp
// The owner and the access list of what `h` is (opened with READ_CONTROL),
// freed when it goes.
struct Seguridad {
  PSID dueno = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  bool leida = false;
  explicit Seguridad(HANDLE h) {
    leida = ::GetSecurityInfo(h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &dueno, nullptr, &dacl, nullptr, &descriptor) == ERROR_SUCCESS;
  }
  Seguridad(const Seguridad&) = delete;
  Seguridad& operator=(const Seguridad&) = delete;
  ~Seguridad() {
    if (descriptor != nullptr) ::LocalFree(descriptor);
  }
};

// Administrators, SYSTEM, or TrustedInstaller (which owns what Windows
// installs): who may change anything on this computer anyway.
bool EsAdministracion(PSID sid);
// Who else may change what `h` is (opened with READ_CONTROL), by name: a
// file's data or list, or what a folder holds (files put in it, or removed)
// or its list. An owner who is not trusted comes first, whatever the list
// says: an owner may always rewrite it.
QStringList OtrosQuePuedenCambiarDe(HANDLE h);
// Whether a link at `ruta` is one that only administration could have made
// or could change: its owner is administration, nobody else may change or
// remove it, and nobody else may remove entries from its folder or change
// the folder's list. Others may add entries there: a drive's root lets
// every user add folders, and a mount point sits there.
bool EnlaceDeAdministracion(const QString& ruta);

// lote_windows.cpp
// A started batch: the interpreter's process, the handle that keeps others
// from changing the file while it runs, and the file to delete once it has
// ended while it is still the one written.
struct Vigilado {
  HANDLE proceso = nullptr;
  HANDLE espera = nullptr;
  HANDLE lote = INVALID_HANDLE_VALUE;
  std::wstring ruta;
  IdArchivo id;
  std::atomic<bool> hecho{false};  // deleted, or nothing left to delete

  void Borra();
};

class EntornoWindows : public Entorno {
 public:
  explicit EntornoWindows(const Ajustes& ajustes);

  // A batch whose interpreter is still running when the program ends
  // without asking is waited for here, as the program would.
  ~EntornoWindows() override { EsperaLotes(kEsperaLotes); }

  // entorno_archivos_windows.cpp: reading
  bool ExisteArchivo(const QString& ruta) override;
  Resultado<int64_t> LongitudArchivo(const QString& ruta) override;
  Resultado<std::unique_ptr<LectorLineas>> AbreLectura(const QString& ruta) override;
  // and writing
  Estado CreaArchivo(const QString& ruta, const QString& texto) override {
    return Escribe(ruta, UnTrozo(texto), Modo::kCrea);
  }
  Resultado<QString> AgregaArchivo(const QString& ruta, const QString& texto) override {
    return AgregaArchivoPorTrozos(ruta, UnTrozo(texto));
  }
  Resultado<QString> AgregaArchivoPorTrozos(const QString& ruta, const Trozos& trozos) override;
  Estado BorraArchivo(const QString& ruta) override;

  // acceso_windows.cpp
  QStringList OtrosQuePuedenCambiar(const QString& ruta) override;

  // lote_windows.cpp
  void EsperaLotes(std::chrono::milliseconds limite) override;
  static Resultado<QString> AntesDelLote(const QString& ruta, const QString& completa);
  Estado PruebaLote(const QString& ruta) override;
  Estado IniciaLote(const QString& ruta, const QByteArray& bytes) override;

  // entorno_windows.cpp
  TipoInterprete Interprete() override;
  QString Regsvr32() override;
  std::optional<QByteArray> CodificaLote(QStringView texto) override;
  QDateTime Ahora() override;
  QChar SeparadorFecha() override;
  Resultado<QString> NombreEquipo() override;
  QString RutaAnfitrion(const QString& ruta) override;

 private:
  // entorno_windows.cpp
  static QString RutaCompleta(const QString& ruta);
  QString Mapea(const QString& ruta) const;

  // entorno_archivos_windows.cpp
  // A failure about the host path `anfitrion` named by the tool's `ruta`.
  static Fallo Renombra(Fallo f, const QString& anfitrion, const QString& ruta);
  // Creates (replacing) or appends, writes the pieces as they come and closes.
  // The folder is never created; a read-only file is not written. An
  // existing file is opened without being changed and written only when
  // LogSeguro accepts it; a missing one is made new, with the folder's
  // protections, never through whatever appears there meanwhile, and
  // removed again when LogSeguro refuses where it landed (`rechazado` then
  // says so). kNuevo makes a file that must not exist yet.
  enum class Modo { kCrea, kAgrega, kNuevo };
  Estado Escribe(const QString& ruta, const Trozos& trozos, Modo modo, bool* rechazado = nullptr);

  // lote_windows.cpp
  static Estado RechazoDelLote(const QString& ruta, const QString& completa);
  Resultado<std::pair<IdArchivo, HANDLE>> EscribeLoteNuevo(const QString& ruta, const QString& completa,
                                                           const QByteArray& bytes);

  QString sistema_;   // cmd's working folder
  QString programa_;  // where relative names go from the system folder
  CodigoPagina codigo_;
  std::mutex mutexVigilados_;
  std::vector<std::unique_ptr<Vigilado>> vigilados_;
};

}  // namespace zefi::windows
