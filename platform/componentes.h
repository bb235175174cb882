// Interfaces of the outside components that the tool creates by class name
// and calls: the installed system's registry reader, cipher and registry
// writer, and the SQL Server management objects. Members keep their
// published names and argument order. Every failing call returns a failure
// with a number and a description; nothing is retried.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/fallo.h"

namespace zefi {

// Base of every object that the component catalog creates.
class Componente {
 public:
  virtual ~Componente() = default;
};

// "Funciones_ZEFI.cls_Registry"
class LectorRegistro : public Componente {
 public:
  // `hive` is the local-machine hive as text, "&H80000002"; any other hive
  // fails. Gives the stored text unchanged, or the empty text for a value
  // that does not exist.
  virtual Resultado<QString> GetRegValue(const QString& hive, QString& clave, QString& nombreValor) = 0;
};

// "SEGURIDAD.CCrypto"
class Cifrador : public Componente {
 public:
  // Enciphers (`cifrar` true) or deciphers `texto` with `clave`, 64
  // lowercase hexadecimal characters; `modo` must be 1. Deciphering checks
  // authenticity and undoes enciphering with the same key. `texto` goes by
  // reference, so a component may change it: callers use only the result.
  virtual Resultado<QString> EncryptDecrypt(QString& texto, const QString& clave, bool cifrar,
                                            int16_t modo) = 0;
};

// "SysRegistry.clsRegistry"
class EscritorRegistro : public Componente {
 public:
  // Stores `valor` under `nombreValor` in `seccion`, replacing an earlier value.
  virtual Estado WriteRegistry(QString& seccion, QString& nombreValor, QString& valor) = 0;
};

// A database of the connected server.
class BaseDatos {
 public:
  virtual ~BaseDatos() = default;
  virtual QString Name() const = 0;
  // Runs `texto` in this database, as the consecutive batches between its
  // separator lines ("GO" after upper-casing and removing trailing blanks,
  // also a last line without a line end), in order; the first failing batch
  // stops the rest. A failure carries the SQL Server message number.
  virtual Estado ExecuteImmediate(const QString& texto, int32_t tipo = 0) = 0;
  // Runs one query in this database and gives the rows of its first result,
  // each value as text (a null QString for NULL). Only for reading: the
  // check-only start asks with it what the update left there. An object that
  // cannot give rows fails with errores::kObjetoNoAdmite.
  virtual Resultado<std::vector<QStringList>> ExecuteWithResults(const QString& texto);
};

// The server's database collection.
class BasesDatos {
 public:
  virtual ~BasesDatos() = default;
  // The database of that name; fails with 21776 when the server holds none.
  virtual Resultado<std::unique_ptr<BaseDatos>> Item(const QString& nombre) = 0;
};

// "SQLDMO.SQLServer". The collection and databases it gives must not
// outlive it.
class ServidorSql : public Componente {
 public:
  virtual Estado Connect(const QString& servidor, const QString& login, const QString& clave) = 0;
  virtual Resultado<std::unique_ptr<BasesDatos>> Databases() = 0;
  // Closes the connection; does nothing on one that was never opened.
  virtual Estado DisConnect() = 0;
  // The network packet size of the open connection in bytes, as the server
  // granted it at login; SQL Server's default, 4096, when the connection
  // does not tell.
  virtual int32_t NetPacketSize() { return kTamPaqueteRedPorDefecto; }

  // For a stop from outside (a signal), called from another thread than the
  // one that runs the batches, while the object is in use. After Detiene no
  // new batch is sent: ExecuteImmediate and Item fail with
  // errores::kInterrupcion before sending (the batch in progress goes on).
  // Cancela also cancels the batch in progress, which then fails with
  // errores::kInterrupcion. Neither waits for the batch, nor fails.
  virtual void Detiene() {}
  virtual void Cancela() {}

  static constexpr int32_t kTamPaqueteRedPorDefecto = 4096;
};

// The number with which `Item` reports a database that the server lacks.
inline constexpr int32_t kBaseDatosNoEncontrada = 21776;

}  // namespace zefi
