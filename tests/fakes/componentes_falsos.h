// Outside components for tests. Each fake reports into a shared record that
// the test holds, so objects made by the catalog can be watched after they
// are released, and each can be told to fail. Every call that can fail, and
// every creation through the catalog, is put first to the record's counter.
#pragma once

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "fakes/contador_fallos.h"
#include "platform/catalogo.h"
#include "platform/componentes.h"
#include "platform/errores.h"

namespace zefi::pruebas {

// What the fakes saw and what they are told to do.
struct Escena {
  ContadorFallos contador;

  // Registry reader: values by name (letter case as given); a failure for all reads.
  QHash<QString, QString> registro;
  std::optional<Fallo> falloLectura;
  QHash<QString, Fallo> falloLecturaDe;  // by value name

  // Cipher: "cifrado(x)" <-> x. Fails when told.
  std::optional<Fallo> falloCifrado;
  int cifradoresCreados = 0;
  int cifradoresLiberados = 0;

  // Registry writer.
  std::vector<std::pair<QString, QString>> escrituras;  // (section\name, value)
  std::optional<Fallo> falloEscritura;

  // Server.
  QSet<QString> basesDatos;  // names the server holds (letter case ignored)
  QStringList
      llamadasServidor;  // "Connect s|u|p", "Databases", "Item x", "Name x", "Execute db|text", "DisConnect"
  std::vector<std::pair<QString, Fallo>> fallosLote;  // a text containing .first fails
  // Rows that ExecuteWithResults gives, by database name ("Query db|text" recorded).
  QHash<QString, std::vector<QStringList>> filas;
  std::optional<Fallo> falloConexion;
  std::optional<Fallo> falloDesconexion;
  bool conectado = false;
  int32_t tamPaquete = ServidorSql::kTamPaqueteRedPorDefecto;  // what NetPacketSize gives
  // A stop from outside: after Detiene nothing is executed (kInterrupcion);
  // Cancela also fails the text in hand. `alEjecutar` runs while a text is
  // "at the server" (after it is recorded), so a test can stop the run there.
  // Atomic: a stop calls them from its own thread.
  std::atomic<bool> detenido{false};
  std::atomic<bool> cancelado{false};
  std::function<void(const QString& texto)> alEjecutar;

  QStringList Ejecutados() const {  // "db|text" for every execution
    QStringList r;
    for (const QString& l : llamadasServidor)
      if (l.startsWith(QStringLiteral("Execute "))) r << l.mid(8);
    return r;
  }
};

class LectorFalso : public LectorRegistro {
 public:
  explicit LectorFalso(std::shared_ptr<Escena> e) : e_(std::move(e)) {}
  Resultado<QString> GetRegValue(const QString& hive, QString& clave, QString& nombre) override {
    if (auto f = e_->contador.Consulta(QStringLiteral("GetRegValue ") + nombre)) return *f;
    if (e_->falloLectura) return *e_->falloLectura;
    if (e_->falloLecturaDe.contains(nombre)) return e_->falloLecturaDe.value(nombre);
    if (hive != QStringLiteral("&H80000002") || clave != QStringLiteral("Software\\ZEFI"))
      return Fallo{5, QStringLiteral("clave inesperada")};
    return e_->registro.value(nombre);
  }

 private:
  std::shared_ptr<Escena> e_;
};

class CifradorFalso : public Cifrador {
 public:
  explicit CifradorFalso(std::shared_ptr<Escena> e) : e_(std::move(e)) { ++e_->cifradoresCreados; }
  ~CifradorFalso() override { ++e_->cifradoresLiberados; }
  Resultado<QString> EncryptDecrypt(QString& texto, const QString&, bool cifrar, int16_t modo) override {
    if (auto f = e_->contador.Consulta(cifrar ? QStringLiteral("EncryptDecrypt cifra")
                                              : QStringLiteral("EncryptDecrypt descifra")))
      return *f;
    if (e_->falloCifrado) return *e_->falloCifrado;
    if (modo != 1) return Fallo{5, QStringLiteral("modo")};
    if (cifrar) return QStringLiteral("cifrado(") + texto + u')';
    if (!texto.startsWith(QStringLiteral("cifrado(")) || !texto.endsWith(u')'))
      return Fallo{5001, QStringLiteral("texto cifrado no v\u00e1lido")};
    return texto.mid(8, texto.size() - 9);
  }

 private:
  std::shared_ptr<Escena> e_;
};

class EscritorFalso : public EscritorRegistro {
 public:
  explicit EscritorFalso(std::shared_ptr<Escena> e) : e_(std::move(e)) {}
  Estado WriteRegistry(QString& seccion, QString& nombre, QString& valor) override {
    if (auto f = e_->contador.Consulta(QStringLiteral("WriteRegistry ") + nombre)) return *f;
    if (e_->falloEscritura) return *e_->falloEscritura;
    e_->escrituras.emplace_back(seccion + u'\\' + nombre, valor);
    return {};
  }

 private:
  std::shared_ptr<Escena> e_;
};

class BaseFalsa : public BaseDatos {
 public:
  BaseFalsa(std::shared_ptr<Escena> e, QString nombre) : e_(std::move(e)), nombre_(std::move(nombre)) {}
  QString Name() const override {
    e_->llamadasServidor << QStringLiteral("Name ") + nombre_;
    return nombre_;
  }
  Estado ExecuteImmediate(const QString& texto, int32_t) override {
    if (e_->detenido) return errores::Crea(errores::kInterrupcion, QStringLiteral("no se envi\u00f3"));
    e_->llamadasServidor << QStringLiteral("Execute ") + nombre_ + u'|' + texto;
    if (e_->alEjecutar) e_->alEjecutar(texto);
    if (e_->cancelado) return errores::Crea(errores::kInterrupcion, QStringLiteral("cancelado"));
    if (auto f = e_->contador.Consulta(QStringLiteral("ExecuteImmediate ") + nombre_)) return *f;
    for (const auto& [trozo, fallo] : e_->fallosLote)
      if (texto.contains(trozo)) return fallo;
    return {};
  }
  Resultado<std::vector<QStringList>> ExecuteWithResults(const QString& texto) override {
    e_->llamadasServidor << QStringLiteral("Query ") + nombre_ + u'|' + texto;
    for (const auto& [trozo, fallo] : e_->fallosLote)
      if (texto.contains(trozo)) return fallo;
    return e_->filas.value(nombre_);
  }

 private:
  std::shared_ptr<Escena> e_;
  QString nombre_;
};

class BasesFalsas : public BasesDatos {
 public:
  explicit BasesFalsas(std::shared_ptr<Escena> e) : e_(std::move(e)) {}
  Resultado<std::unique_ptr<BaseDatos>> Item(const QString& nombre) override {
    if (e_->detenido) return errores::Crea(errores::kInterrupcion, QStringLiteral("no se envi\u00f3"));
    e_->llamadasServidor << QStringLiteral("Item ") + nombre;
    if (auto f = e_->contador.Consulta(QStringLiteral("Item ") + nombre)) return *f;
    for (const QString& b : e_->basesDatos)
      if (b.compare(nombre, Qt::CaseInsensitive) == 0)
        return std::unique_ptr<BaseDatos>(std::make_unique<BaseFalsa>(e_, b));
    return Fallo{kBaseDatosNoEncontrada,
                 QStringLiteral("No se encontr\u00f3 la base de datos '") + nombre + u'\''};
  }

 private:
  std::shared_ptr<Escena> e_;
};

class ServidorFalso : public ServidorSql {
 public:
  explicit ServidorFalso(std::shared_ptr<Escena> e) : e_(std::move(e)) {}
  Estado Connect(const QString& s, const QString& u, const QString& p) override {
    e_->llamadasServidor << QStringLiteral("Connect ") + s + u'|' + u + u'|' + p;
    if (auto f = e_->contador.Consulta(QStringLiteral("Connect ") + s)) return *f;
    if (e_->falloConexion) return *e_->falloConexion;
    e_->conectado = true;
    return {};
  }
  Resultado<std::unique_ptr<BasesDatos>> Databases() override {
    e_->llamadasServidor << QStringLiteral("Databases");
    if (auto f = e_->contador.Consulta(QStringLiteral("Databases"))) return *f;
    return std::unique_ptr<BasesDatos>(std::make_unique<BasesFalsas>(e_));
  }
  Estado DisConnect() override {
    e_->llamadasServidor << QStringLiteral("DisConnect");
    if (auto f = e_->contador.Consulta(QStringLiteral("DisConnect"))) return *f;
    if (e_->falloDesconexion) return *e_->falloDesconexion;
    e_->conectado = false;
    return {};
  }
  int32_t NetPacketSize() override { return e_->tamPaquete; }
  void Detiene() override {
    e_->llamadasServidor << QStringLiteral("Detiene");
    e_->detenido = true;
  }
  void Cancela() override {
    e_->llamadasServidor << QStringLiteral("Cancela");
    e_->detenido = true;
    e_->cancelado = true;
  }

 private:
  std::shared_ptr<Escena> e_;
};

// Makes a T for the catalog. A creation that the counter fails makes
// nothing, as a class that cannot be created does.
template <class T>
Catalogo::Fabrica FabricaFalsa(const std::shared_ptr<Escena>& e, const QString& clase) {
  return [e, clase]() -> std::unique_ptr<Componente> {
    if (e->contador.Consulta(QStringLiteral("Crea ") + clase)) return nullptr;
    return std::make_unique<T>(e);
  };
}

// A catalog whose four classes make the fakes above.
inline Catalogo CatalogoFalso(const std::shared_ptr<Escena>& e) {
  Catalogo c;
  c.Registra(clases::kServidorSql, FabricaFalsa<ServidorFalso>(e, clases::kServidorSql));
  c.Registra(clases::kLectorRegistro, FabricaFalsa<LectorFalso>(e, clases::kLectorRegistro));
  c.Registra(clases::kCifrador, FabricaFalsa<CifradorFalso>(e, clases::kCifrador));
  c.Registra(clases::kEscritorRegistro, FabricaFalsa<EscritorFalso>(e, clases::kEscritorRegistro));
  return c;
}

}  // namespace zefi::pruebas
