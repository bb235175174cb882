// unixODBC: the driver's library as odbcinst.ini names it, opened with
// dlopen. The driver manager's own dlopen of the same file then finds it
// loaded; this reference is kept for the life of the process.
#include <dlfcn.h>
#include <odbcinst.h>

#include <climits>
#include <mutex>
#include <thread>

#include "platform/controlador_odbc.h"

namespace zefi::controlador_odbc {

namespace {

struct Carga {
  std::mutex mutex;
  std::thread hilo;
  // A process that ends before the login still lets the load end first.
  ~Carga() {
    if (hilo.joinable()) hilo.join();
  }
};

Carga& LaCarga() {
  static Carga carga;
  return carga;
}

}  // namespace

void Adelanta(const QString& plantilla) {
  const QByteArray nombre = Nombre(plantilla).toLocal8Bit();
  if (nombre.isEmpty()) return;
  Carga& carga = LaCarga();
  std::lock_guard<std::mutex> l(carga.mutex);
  if (carga.hilo.joinable()) return;
  carga.hilo = std::thread([nombre] {
    QByteArray ruta = nombre;
    if (!nombre.contains('/')) {
      char encontrada[PATH_MAX] = {};
      if (SQLGetPrivateProfileString(nombre.constData(), "Driver", "", encontrada, sizeof encontrada,
                                     "ODBCINST.INI") <= 0)
        return;
      ruta = encontrada;
    }
    if (::dlopen(ruta.constData(), RTLD_LAZY | RTLD_LOCAL) != nullptr || ruta.contains('/')) return;
    // A bare file name is looked for by the driver manager in its own
    // drivers' folder too ("odbc" beside its libraries, as Debian builds it).
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&SQLGetPrivateProfileString), &info) == 0 || info.dli_fname == nullptr)
      return;
    QByteArray carpeta(info.dli_fname);
    carpeta.truncate(carpeta.lastIndexOf('/') + 1);
    ::dlopen((carpeta + "odbc/" + ruta).constData(), RTLD_LAZY | RTLD_LOCAL);
  });
}

void Espera() {
  Carga& carga = LaCarga();
  std::lock_guard<std::mutex> l(carga.mutex);
  if (carga.hilo.joinable()) carga.hilo.join();
}

Estado Administrador() { return {}; }

}  // namespace zefi::controlador_odbc
