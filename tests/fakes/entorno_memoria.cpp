/*
 * Keeps a host's files, folders, clock and machine name in memory, so that tests can run file and
 * batch operations without touching the disk. Most operations follow one path: they note the call,
 * ask whether a fault is due, and only then look at or change the stored entries. Files and
 * folders are found by a key made from their path, and a folder's key ends in a backslash. Batches
 * are not run: starting one stores its file and remembers it, and a later wait removes that file
 * as if the batch had deleted itself.
 */
#include "fakes/entorno_memoria.h"

#include "platform/errores.h"
#include "platform/lector_texto.h"

namespace zefi {
namespace {

class FuenteMemoria : public FuenteBytes {
 public:
  explicit FuenteMemoria(QByteArray bytes) : bytes_(std::move(bytes)) {}
  // mid() stops at the end of the data, so the last part may be shorter than `maximo` and every
  // later one is empty until Rebobina. The position moves by what was really given.
  Resultado<QByteArray> Lee(qsizetype maximo) override {
    QByteArray parte = bytes_.mid(pos_, maximo);
    pos_ += parte.size();
    return parte;
  }
  Estado Rebobina() override {
    pos_ = 0;
    return {};
  }

 private:
  QByteArray bytes_;
  qsizetype pos_ = 0;
};

// Fails line by line, so a fault can land between any two lines of a file
// however small, as a host read error would in a long one.
class LectorMemoria : public LectorLineas, public ConForma {
 public:
  // The host is held by reference, so it must outlive every reader it opens.
  LectorMemoria(std::unique_ptr<LectorLineas> lector, EntornoMemoria& entorno, QString ruta)
      : lector_(std::move(lector)), entorno_(entorno), ruta_(std::move(ruta)) {}
  bool Fin() override { return lector_->Fin(); }
  Resultado<QString> LeeLinea(qsizetype maximo) override {
    // The fault is asked for before the inner reader moves, so a failed call loses no line. It
    // goes through FalloPendiente alone, so line reads do not appear in the host's list of calls.
    if (auto f = entorno_.FalloPendiente(QStringLiteral("LeeLinea"), ruta_)) return *f;
    return lector_->LeeLinea(maximo);
  }
  FormaTexto Forma() const override { return FormaDe(*lector_); }
  QStringList OtrosQuePuedenCambiar() override { return entorno_.OtrosQuePuedenCambiar(ruta_); }

 private:
  std::unique_ptr<LectorLineas> lector_;
  EntornoMemoria& entorno_;
  QString ruta_;
};

}  // namespace

EntornoMemoria::EntornoMemoria() : ahora_(QDate(2013, 10, 8), QTime(15, 42, 43)) {}

// The last backslash is kept: "C:\a\b.txt" gives "C:\a\". A bare name gives an empty folder, which
// ExisteCarpeta accepts.
QString EntornoMemoria::CarpetaDe(const QString& ruta) {
  const qsizetype i = ruta.lastIndexOf(u'\\');
  return i < 0 ? QString() : ruta.left(i + 1);
}

// Adds the final backslash so that the key matches what CarpetaDe gives. Parent folders are not
// added: after "C:\a\b", the folder "C:\a\" is still unknown.
void EntornoMemoria::PonCarpeta(const QString& carpeta) {
  QString c = carpeta;
  if (!c.isEmpty() && !c.endsWith(u'\\')) c += u'\\';
  carpetas_.insert(Clave(c));
}

bool EntornoMemoria::ExisteCarpeta(const QString& carpeta) const {
  return carpeta.isEmpty() || carpetas_.contains(Clave(carpeta));
}

// Makes the folder too, unlike CreaArchivo, which refuses an unknown one. An entry already at that
// path is replaced, flags included.
void EntornoMemoria::PonArchivo(const QString& ruta, const QByteArray& bytes, bool oculto, bool soloLectura) {
  PonCarpeta(CarpetaDe(ruta));
  archivos_.insert(Clave(ruta), Archivo_{ruta, bytes, oculto, soloLectura});
}

std::optional<QByteArray> EntornoMemoria::Archivo(const QString& ruta) const {
  auto it = archivos_.constFind(Clave(ruta));
  if (it == archivos_.constEnd()) return std::nullopt;
  return it->bytes;
}

// A missing file and an empty one both give an empty text; Archivo tells them apart.
QString EntornoMemoria::Texto(const QString& ruta) const {
  auto bytes = Archivo(ruta);
  return bytes ? codigo_.Decodifica(*bytes) : QString();
}

QStringList EntornoMemoria::Archivos() const {
  QStringList rutas;
  for (const auto& a : archivos_) rutas << a.ruta;
  return rutas;
}

// One plan for each operation: a new one replaces the old. `veces` is how many calls fail, 2 for
// the next two; a negative number never runs out.
void EntornoMemoria::FallaEn(const QString& operacion, Fallo fallo, int veces) {
  fallos_.insert(operacion, FalloProgramado{std::move(fallo), veces});
}

// The interceptor sees every call first, and when it gives a failure the planned one is not used
// up. A null path means an operation without one, so only the operation's name is passed.
std::optional<Fallo> EntornoMemoria::FalloPendiente(const QString& operacion, const QString& ruta) {
  if (interceptor_)
    if (auto f = interceptor_(ruta.isNull() ? operacion : operacion + u' ' + ruta)) return f;
  auto it = fallos_.find(operacion);
  if (it == fallos_.end() || it->veces == 0) return std::nullopt;
  if (it->veces > 0) --it->veces;
  return it->fallo;
}

void EntornoMemoria::Anota(const QString& operacion, const QString& ruta) {
  llamadas_ << (ruta.isNull() ? operacion : operacion + u' ' + ruta);
}

bool EntornoMemoria::ExisteArchivo(const QString& ruta) {
  Anota(QStringLiteral("ExisteArchivo"), ruta);
  // The answer is a bool with no room for an error, so a fault reads as "not there".
  if (FalloPendiente(QStringLiteral("ExisteArchivo"), ruta)) return false;
  auto it = archivos_.constFind(Clave(ruta));
  // Hidden files do not count here, although LongitudArchivo and AbreLectura do find them.
  return it != archivos_.constEnd() && !it->oculto;
}

Resultado<int64_t> EntornoMemoria::LongitudArchivo(const QString& ruta) {
  Anota(QStringLiteral("LongitudArchivo"), ruta);
  if (auto f = FalloPendiente(QStringLiteral("LongitudArchivo"), ruta)) return *f;
  auto bytes = Archivo(ruta);
  if (!bytes) return errores::Crea(errores::kArchivoNoEncontrado, ruta);
  return static_cast<int64_t>(bytes->size());
}

Resultado<std::unique_ptr<LectorLineas>> EntornoMemoria::AbreLectura(const QString& ruta) {
  Anota(QStringLiteral("AbreLectura"), ruta);
  if (auto f = FalloPendiente(QStringLiteral("AbreLectura"), ruta)) return *f;
  auto bytes = Archivo(ruta);
  if (!bytes) return errores::Crea(errores::kArchivoNoEncontrado, ruta);
  // The reader gets its own copy of the bytes, so writing or deleting the file afterwards does not
  // change what it reads.
  return std::unique_ptr<LectorLineas>(std::make_unique<LectorMemoria>(
      CreaLectorLineas(std::make_unique<FuenteMemoria>(*bytes), codigo_), *this, ruta));
}

Estado EntornoMemoria::CreaArchivo(const QString& ruta, const QString& texto) {
  Anota(QStringLiteral("CreaArchivo"), ruta);
  if (auto f = FalloPendiente(QStringLiteral("CreaArchivo"), ruta)) return *f;
  if (!ExisteCarpeta(CarpetaDe(ruta))) return errores::Crea(errores::kRutaNoEncontrada, ruta);
  auto it = archivos_.find(Clave(ruta));
  if (it != archivos_.end() && it->soloLectura) return errores::Crea(errores::kPermisoDenegado, ruta);
  // Replaces the whole entry: neither the old contents nor the old flags are carried over.
  archivos_.insert(Clave(ruta), Archivo_{ruta, codigo_.Codifica(texto)});
  return {};
}

Resultado<QString> EntornoMemoria::AgregaArchivo(const QString& ruta, const QString& texto) {
  Anota(QStringLiteral("AgregaArchivo"), ruta);
  if (auto f = FalloPendiente(QStringLiteral("AgregaArchivo"), ruta)) return *f;
  if (!ExisteCarpeta(CarpetaDe(ruta))) return errores::Crea(errores::kRutaNoEncontrada, ruta);
  auto it = archivos_.find(Clave(ruta));
  if (it == archivos_.end()) {
    archivos_.insert(Clave(ruta), Archivo_{ruta, codigo_.Codifica(texto)});
  } else {
    if (it->soloLectura) return errores::Crea(errores::kPermisoDenegado, ruta);
    // Appends in place, so the entry keeps its flags, unlike in CreaArchivo.
    it->bytes += codigo_.Codifica(texto);
  }
  return ruta;
}

Estado EntornoMemoria::BorraArchivo(const QString& ruta) {
  Anota(QStringLiteral("BorraArchivo"), ruta);
  if (auto f = FalloPendiente(QStringLiteral("BorraArchivo"), ruta)) return *f;
  auto it = archivos_.find(Clave(ruta));
  if (it == archivos_.end()) return errores::Crea(errores::kArchivoNoEncontrado, ruta);
  if (it->soloLectura) return errores::Crea(errores::kPermisoDenegado, ruta);
  archivos_.erase(it);
  return {};
}

Estado EntornoMemoria::IniciaLote(const QString& ruta, const QByteArray& bytes) {
  Anota(QStringLiteral("IniciaLote"), ruta);
  if (auto f = FalloPendiente(QStringLiteral("IniciaLote"), ruta)) return *f;
  if (!ExisteCarpeta(CarpetaDe(ruta))) return errores::Crea(errores::kRutaNoEncontrada, ruta);
  auto it = archivos_.find(Clave(ruta));
  if (it != archivos_.end() && it->soloLectura) return errores::Crea(errores::kPermisoDenegado, ruta);
  archivos_.insert(Clave(ruta), Archivo_{ruta, bytes});
  // The contents are remembered with the path so that TerminaIniciados can tell this batch's file
  // from one written there later.
  iniciados_.push_back(Inicio{ruta, bytes});
  return {};
}

// Must refuse the same cases as IniciaLote, in the same order; a check added to one belongs in the
// other.
Estado EntornoMemoria::PruebaLote(const QString& ruta) {
  Anota(QStringLiteral("PruebaLote"), ruta);
  if (auto f = FalloPendiente(QStringLiteral("PruebaLote"), ruta)) return *f;
  // What IniciaLote refuses, without writing.
  if (!ExisteCarpeta(CarpetaDe(ruta))) return errores::Crea(errores::kRutaNoEncontrada, ruta);
  auto it = archivos_.find(Clave(ruta));
  if (it != archivos_.end() && it->soloLectura) return errores::Crea(errores::kPermisoDenegado, ruta);
  return {};
}

// The time limit is ignored: nothing really runs, so the batches end at once.
void EntornoMemoria::EsperaLotes(std::chrono::milliseconds) {
  Anota(QStringLiteral("EsperaLotes"));
  TerminaIniciados();
}

void EntornoMemoria::TerminaIniciados() {
  for (const Inicio& inicio : iniciados_) {
    auto it = archivos_.find(Clave(inicio.ruta));
    // A file goes only if it still holds what its batch was started with; one rewritten since, or
    // read-only, stays. The list of starts is not emptied, so a later call looks at all of them
    // again.
    if (it != archivos_.end() && !it->soloLectura && it->bytes == inicio.contenido) archivos_.erase(it);
  }
}

QDateTime EntornoMemoria::Ahora() {
  Anota(QStringLiteral("Ahora"));
  return ahora_;
}

QChar EntornoMemoria::SeparadorFecha() { return separador_; }

Resultado<QString> EntornoMemoria::NombreEquipo() {
  Anota(QStringLiteral("NombreEquipo"));
  if (auto f = FalloPendiente(QStringLiteral("NombreEquipo"))) return *f;
  return nombreEquipo_;
}

}  // namespace zefi
