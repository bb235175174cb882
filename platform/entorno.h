// Host services, in one interface so that the logic runs the same on every
// host and under test. Paths are Windows-form texts everywhere in the tool
// ("C:\ZEFI\Actualizacion ZEFI 2.9.6.1\"); only an implementation maps them
// to the host. Text files are 8-bit text in the configured code page.
#pragma once

#include <QChar>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/codigo_pagina.h"
#include "platform/fallo.h"

namespace zefi {

// Reads a text file line by line. A file that starts with a UTF-8 or UTF-16
// byte-order mark is read in that encoding (without the mark); any other
// file in UTF-8 when it is valid UTF-8 and holds a byte above 0x7F (as
// editors save it today), else in the code page. A line ends at CR or at
// CR LF; in a file that holds no CR at all, at LF. The line end is not part
// of the line. The first read makes one pass over the whole file to decide
// both; memory stays bounded by the longest line read.
class LectorLineas {
 public:
  static constexpr qsizetype kSinLimite = std::numeric_limits<qsizetype>::max();

  virtual ~LectorLineas() = default;
  // True when no line is left. A zero-byte file is at its end at once.
  virtual bool Fin() = 0;
  // The next line. At the end of the file it fails with number 62, as
  // reading past the end does; a UTF-16 file of odd length fails the same
  // way at its first read, before any line; a host read error fails too. A
  // line longer than `maximo` characters fails with number 14 once that
  // much is read, without collecting the rest. A failure stays: every later
  // read gives it again.
  virtual Resultado<QString> LeeLinea(qsizetype maximo) = 0;
  Resultado<QString> LeeLinea() { return LeeLinea(kSinLimite); }
  // Who else may change the file being read, as Entorno::OtrosQuePuedenCambiar
  // tells it, asked of the open file itself: what is checked is what is read.
  virtual QStringList OtrosQuePuedenCambiar() { return {}; }
};

// How the configured command interpreter reads a command script.
enum class TipoInterprete {
  // In the Windows manner (cmd, or cmd under Wine): inside double quotes
  // only "%" expands, and "%%" reads back as one "%".
  kCmd,
  // Anything else, read as a POSIX shell would: inside double quotes "$",
  // "`" and "\" stay special.
  kShellPosix,
};

class Entorno {
 public:
  virtual ~Entorno() = default;

  // The host's own services, configured from the process environment
  // (see platform/ajustes.h). Lives as long as the program.
  static Entorno& PorDefecto();

  // True when `ruta` names an existing normal file: not a folder, not a
  // hidden file. Never fails: any trouble looking it up gives false.
  virtual bool ExisteArchivo(const QString& ruta) = 0;

  // Length of the file in bytes.
  virtual Resultado<int64_t> LongitudArchivo(const QString& ruta) = 0;

  // Opens the file for reading line by line. On Windows nobody may write
  // to it, rename it or delete it while the reader lives.
  virtual Resultado<std::unique_ptr<LectorLineas>> AbreLectura(const QString& ruta) = 0;

  // Creates the file, replacing an existing one, with `texto` in the code
  // page. The folder must exist.
  virtual Estado CreaArchivo(const QString& ruta, const QString& texto) = 0;

  // Appends `texto` in the code page, creating the file when it is missing.
  // The folder is not created. A file that is a link is not written through.
  // On Windows, checked on the opened file: neither is a file that has other
  // names (hard links), nor one owned by anyone but Administrators, SYSTEM
  // or the running user, nor one reached through a junction, a link or a
  // mount point that someone other than administration made or may change
  // (75); a missing file is made new with the folder's protections.
  // Gives the file that took the text: `ruta`, or, when `ruta` is refused
  // for one of those checks (not for a missing folder, a read-only file or
  // a full disk), a new file beside it under a name of its own that nobody
  // can foretell ("<name>-<random>.txt", made with CREATE_NEW / O_EXCL),
  // which takes the text and every later one that `ruta` refuses in this
  // program start (AnotaDesvio). A host that cannot make it gives the
  // refusal.
  virtual Resultado<QString> AgregaArchivo(const QString& ruta, const QString& texto) = 0;

  // A text given piece by piece: each call empties `trozo`, puts the next
  // piece there and says whether there was one. No piece ends inside a
  // surrogate pair.
  using Trozos = std::function<bool(QString& trozo)>;
  // `texto` as its only piece (not copied: it must outlive the pieces).
  static Trozos UnTrozo(const QString& texto) {
    return [&texto, dado = false](QString& trozo) mutable {
      if (std::exchange(dado, true)) return false;
      trozo = texto;
      return true;
    };
  }

  // AgregaArchivo of the pieces' concatenation, diverted as it is. The hosts
  // encode and write the pieces as they come (EscribeTrozos), in one opening
  // of the file, so that a long text is never held whole; this default joins
  // them first.
  virtual Resultado<QString> AgregaArchivoPorTrozos(const QString& ruta, const Trozos& trozos) {
    QString texto, trozo;
    while (trozos(trozo)) texto += trozo;
    return AgregaArchivo(ruta, texto);
  }

  // The pieces in the code page, handed to `escribe` in blocks of 64 KiB or
  // more, the rest at the end: a text shorter than that (a log entry) is
  // one write, as when it was given whole. The first failure of `escribe`
  // stops it.
  static Estado EscribeTrozos(const Trozos& trozos, const CodigoPagina& codigo,
                              const std::function<Estado(QByteArrayView)>& escribe) {
    constexpr qsizetype kBloque = qsizetype{1} << 16;
    QByteArray bloque;
    QString trozo;
    while (trozos(trozo)) {
      bloque += codigo.Codifica(trozo);
      if (bloque.size() < kBloque) continue;
      if (Estado e = escribe(bloque); !e) return e;
      bloque.resize(0);
    }
    return bloque.isEmpty() ? Estado() : escribe(bloque);
  }

  // Deletes the file without forcing: a read-only file is not deleted and
  // the call fails.
  virtual Estado BorraArchivo(const QString& ruta) = 0;

  // The kind of the configured command interpreter.
  virtual TipoInterprete Interprete() = 0;

  // `texto` in the code page in which the configured interpreter reads a
  // command script: on Windows the system's OEM code page, for Wine's cmd
  // Wine's (ZEFI_CODIGO_PAGINA_CMD), for a POSIX shell the files' code page.
  // Nothing when that page lacks a character of `texto`.
  virtual std::optional<QByteArray> CodificaLote(QStringView texto) = 0;

  // Writes `bytes` as the command script `ruta` and starts it through the
  // configured command interpreter, hidden, without waiting; its output is
  // discarded. The file is made new under another name in the same folder,
  // without following a link, then renamed over `ruta`: a link or an
  // earlier file there is replaced, never written through. A read-only file
  // at `ruta` is not replaced (70). The interpreter is this program's own, and
  // EsperaLotes waits for it. Once it has ended (on POSIX, once that wait finds
  // it ended) the file is deleted without forcing, but only while `ruta` is
  // still the file written here, so a later start keeps its own. The script
  // keeps its CR LF line ends; each line reaches the interpreter as a line. An
  // interpreter that cannot be found fails with 53, and then nothing is written.
  // On Windows the file lets only Administrators and SYSTEM in, and the program
  // holds it open, sharing only reading, until the interpreter has ended. On
  // POSIX the interpreter stays in the program's process group: a stop sent to
  // the group reaches it too.
  virtual Estado IniciaLote(const QString& ruta, const QByteArray& bytes) = 0;

  // How long the program waits for the batches it started before it lets
  // another run start.
  static constexpr std::chrono::milliseconds kEsperaLotes{60000};

  // Waits for the interpreters that IniciaLote started, `limite` in all;
  // one still running then is ended (a zero `limite` ends them at once).
  // Then deletes each script while it is still the file written for it.
  // The program calls it before it releases the installation's lock, so
  // that two runs' batches never run at the same time; an object that goes
  // away with batches pending does the same with kEsperaLotes. Safe from
  // any thread.
  virtual void EsperaLotes(std::chrono::milliseconds limite) = 0;

  // How a command script names the registration tool regsvr32: by name
  // alone where the interpreter finds it on its PATH (POSIX hosts); on
  // Windows by its full path in the system folder as the interpreter sees
  // it, so that no regsvr32 of another folder (cmd looks in its current
  // folder first) can take its place.
  virtual QString Regsvr32() { return QStringLiteral("regsvr32"); }

  // Who, besides Administrators, SYSTEM, TrustedInstaller and the running
  // user, may change the existing file `ruta`, or put or remove files in the
  // existing folder `ruta`, as the system names them ("EQUIPO\\usuario",
  // "Usuarios autentificados"...): a file in a drive's root, or in a folder
  // made under it, inherits a list that lets every user change it. An owner
  // who is none of those four is named too, whatever the list says: an
  // owner may always rewrite it. Empty when nobody else may, or when the host
  // cannot tell; POSIX hosts never tell.
  virtual QStringList OtrosQuePuedenCambiar(const QString& ruta) {
    (void)ruta;
    return {};
  }

  // What IniciaLote would refuse at `ruta`, asked without writing or
  // starting anything: the same checks before the write (the path, the
  // interpreter found, a path that cmd takes), what it refuses on its own
  // (a folder or a read-only file at `ruta`), and what the host would refuse
  // when the new file is made in the folder and renamed over `ruta` (a
  // folder that takes no new file; a file that may not be replaced). The
  // failure is the one IniciaLote would give. What it cannot tell: a full
  // disk, and whether the interpreter then starts.
  virtual Estado PruebaLote(const QString& ruta) = 0;

  // Current local date and time.
  virtual QDateTime Ahora() = 0;

  // The date separator of the regional settings ("/" when they give none).
  virtual QChar SeparadorFecha() = 0;

  // The computer's name: on POSIX the host name up to its first ".".
  virtual Resultado<QString> NombreEquipo() = 0;

  // Where `ruta` is on this host, told to a person: an absolute host path,
  // its links resolved when the file exists. `ruta` itself when it cannot
  // be mapped. Never fails.
  virtual QString RutaAnfitrion(const QString& ruta) = 0;

  // On every call a relative `ruta` is taken from the current folder;
  // on Windows, when that is the system folder, from the program's folder.

  // A file that AgregaArchivo refused for its checks, and the new one beside
  // it that took its text instead (Windows-form), each refused file once:
  // the host's own memory of where it sends a refused log's entries, which
  // the program names when it ends and the window tells in a box. Safe from
  // any thread: a program ended by a stop reads it from the stop's thread.
  struct Desvio {
    QString rechazado;
    QString aparte;
  };
  void AnotaDesvio(const QString& rechazado, const QString& aparte) {
    std::lock_guard<std::mutex> l(mutexDesvios_);
    for (Desvio& d : desvios_)
      if (d.rechazado.compare(rechazado, Qt::CaseInsensitive) == 0) {
        d.aparte = aparte;
        return;
      }
    desvios_.push_back({rechazado, aparte});
  }
  virtual std::vector<Desvio> Desvios() const {
    std::lock_guard<std::mutex> l(mutexDesvios_);
    return desvios_;
  }
  // The new file that takes `rechazado`'s text, when one does.
  std::optional<QString> DesvioDe(const QString& rechazado) const {
    std::lock_guard<std::mutex> l(mutexDesvios_);
    for (const Desvio& d : desvios_)
      if (d.rechazado.compare(rechazado, Qt::CaseInsensitive) == 0) return d.aparte;
    return std::nullopt;
  }

 protected:
  // A host's AgregaArchivo on its own write: `escribe(ruta, nuevo,
  // rechazado)` appends the text to `ruta` (with `nuevo`, to a file that it
  // makes and that must not exist yet) and sets `rechazado` when its checks
  // refused the file. Sends the text where AgregaArchivo says.
  using EscrituraLog = std::function<Estado(const QString& ruta, bool nuevo, bool& rechazado)>;
  Resultado<QString> AgregaODesvia(const QString& ruta, const EscrituraLog& escribe);

 private:
  mutable std::mutex mutexDesvios_;
  std::vector<Desvio> desvios_;
};

}  // namespace zefi
