// The POSIX host's Entorno, shared by the files that make it up: the class
// and what they all use. It is assembled in entorno_posix.cpp (the settings'
// defaults, the clock, the computer's name, paths and the batch's encoding);
// its files and logs are in entorno_archivos_posix.cpp, the batch's process
// in lote_posix.cpp. POSIX only.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/ajustes.h"
#include "platform/codigo_pagina.h"
#include "platform/entorno.h"
#include "platform/reemplazo_posix.h"
#include "platform/rutas.h"

namespace zefi::posix {

// Windows has no write bit for root to override: a file without any write
// permission bit is read-only, whoever runs the tool.
using reemplazo::SoloLectura;

inline void Cierra(int fd) {
  // close() is not retried on EINTR: on Linux the descriptor is gone anyway.
  ::close(fd);
}

// Closes the descriptor it holds, if any, when it goes.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) Cierra(fd);
  }
};

// A started interpreter, our child, and the script written for it.
struct LoteIniciado {
  pid_t proceso;
  QByteArray script;
  dev_t dispositivo;
  ino_t nodo;
};

class EntornoPosix : public Entorno {
 public:
  explicit EntornoPosix(const Ajustes& ajustes);

  // entorno_archivos_posix.cpp: reading
  bool ExisteArchivo(const QString& ruta) override;
  Resultado<int64_t> LongitudArchivo(const QString& ruta) override;
  Resultado<std::unique_ptr<LectorLineas>> AbreLectura(const QString& ruta) override;
  // and writing
  Estado CreaArchivo(const QString& ruta, const QString& texto) override {
    return Escribe(ruta, UnTrozo(texto), O_TRUNC);
  }
  Resultado<QString> AgregaArchivo(const QString& ruta, const QString& texto) override {
    return AgregaArchivoPorTrozos(ruta, UnTrozo(texto));
  }
  Resultado<QString> AgregaArchivoPorTrozos(const QString& ruta, const Trozos& trozos) override;
  bool EsEnlace(const QString& ruta);
  Estado BorraArchivo(const QString& ruta) override;

  // A batch still running when the program ends without asking is waited
  // for here, as the program would.
  ~EntornoPosix() override { EsperaLotes(kEsperaLotes); }

  // What IniciaLote works out before anything is written: the script's host
  // path, the interpreter found, and for cmd the path it is given.
  struct Preparado {
    QByteArray script;
    QString programa;
    QByteArray argumentoCmd;
  };

  // lote_posix.cpp
  // The checks of IniciaLote that come before anything is written, in its
  // order: the path maps, the interpreter is told and found, cmd can be
  // given the path. What they found, or the failure IniciaLote would give.
  Resultado<Preparado> AntesDelLote(const QString& ruta);
  Estado PruebaLote(const QString& ruta) override;
  Estado IniciaLote(const QString& ruta, const QByteArray& bytes) override;
  void EsperaLotes(std::chrono::milliseconds limite) override;

  // entorno_posix.cpp
  std::optional<QByteArray> CodificaLote(QStringView texto) override;
  TipoInterprete Interprete() override;
  QDateTime Ahora() override;
  QChar SeparadorFecha() override;
  Resultado<QString> NombreEquipo() override;
  QString RutaAnfitrion(const QString& ruta) override;

 private:
  Resultado<QByteArray> Mapea(const QString& ruta) { return rutas::AAnfitrion(ruta, carpetaUnidades_); }

  // Opens with `modo` (O_TRUNC or O_APPEND), writes the pieces as they come
  // and closes. The folder is never created.
  Estado Escribe(const QString& ruta, const Trozos& trozos, int modo);

  QString carpetaUnidades_;
  QStringList interprete_;
  std::optional<TipoInterprete> clase_;  // none when it cannot be told
  TipoInterprete tipo_;
  CodigoPagina codigo_;
  std::optional<CodigoPagina> codigoCmd_;  // none when Wine's is not known
  std::mutex mutexLotes_;
  std::vector<LoteIniciado> lotes_;  // started and not yet waited for
};

}  // namespace zefi::posix
