// The immutable and append-only flags (chattr +i, +a) for tests: set with
// FS_IOC_SETFLAGS, which needs root and a file system that keeps them, and
// taken off again when the holder goes, so that the test's folder can be
// removed.
#pragma once

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <utility>

namespace zefi::pruebas {

// Sets or clears `bandera` (FS_IMMUTABLE_FL, FS_APPEND_FL) on the file or
// folder `ruta`; false when the host refuses.
inline bool PonBandera(const QString& ruta, int bandera, bool poner) {
  const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int banderas = 0;
  bool hecho = ::ioctl(fd, FS_IOC_GETFLAGS, &banderas) == 0;
  if (hecho) {
    banderas = poner ? (banderas | bandera) : (banderas & ~bandera);
    hecho = ::ioctl(fd, FS_IOC_SETFLAGS, &banderas) == 0;
  }
  ::close(fd);
  return hecho;
}

// A flag set for as long as the holder lives.
class Bandera {
 public:
  Bandera(QString ruta, int bandera) : ruta_(std::move(ruta)), bandera_(bandera) {
    puesta_ = PonBandera(ruta_, bandera_, true);
  }
  ~Bandera() {
    if (puesta_) PonBandera(ruta_, bandera_, false);
  }
  Bandera(const Bandera&) = delete;
  Bandera& operator=(const Bandera&) = delete;
  bool Puesta() const { return puesta_; }

 private:
  QString ruta_;
  int bandera_;
  bool puesta_ = false;
};

}  // namespace zefi::pruebas
