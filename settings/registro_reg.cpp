#include "settings/registro_reg.h"

#include <QFile>

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/codigo_pagina.h"
#include "platform/errores.h"
#include "platform/una_linea.h"
#include "settings/fabricas.h"
#include "settings/registro_reg_anfitrion.h"

namespace zefi::reg {

QString ClaveDeSeccion(const QString& seccion) {
  return kRaizLocal + QStringLiteral("\\Software\\") + seccion;
}

namespace {

const QString kCabecera5 = QStringLiteral("Windows Registry Editor Version 5.00");
const QString kCabecera4 = QStringLiteral("REGEDIT4");

// REGEDIT4 files are in Windows-1252 whatever the configured code page:
// every byte round-trips (the five unassigned ones as the C1 controls, as
// Windows maps them).
const CodigoPagina& Pagina1252() {
  static const CodigoPagina pagina("windows-1252");
  return pagina;
}

enum class Codificacion { Utf16Le, Utf8, Windows1252 };

QString Decodifica(Codificacion cod, QByteArrayView b) {
  switch (cod) {
    case Codificacion::Utf16Le:
      return QString(reinterpret_cast<const QChar*>(b.data()), b.size() / 2);
    case Codificacion::Utf8:
      return QString::fromUtf8(b);
    case Codificacion::Windows1252:
      return Pagina1252().Decodifica(b);
  }
  return {};
}

std::optional<QByteArray> Codifica(Codificacion cod, QStringView s) {
  switch (cod) {
    case Codificacion::Utf16Le: {
      QByteArray b;
      b.reserve(s.size() * 2);
      for (QChar c : s) {
        b.append(static_cast<char>(c.unicode() & 0xFF));
        b.append(static_cast<char>(c.unicode() >> 8));
      }
      return b;
    }
    case Codificacion::Utf8:
      return s.toUtf8();
    case Codificacion::Windows1252:
      return Pagina1252().CodificaExacto(s);
  }
  return std::nullopt;
}

struct Linea {
  qsizetype inicio = 0;     // byte offset of its first byte
  qsizetype fin = 0;        // past its last byte, line end excluded
  qsizetype siguiente = 0;  // past its line end
  QString texto;
  bool TieneFin() const { return siguiente > fin; }
};

// One item of the file: a key section, a key deletion, a value (possibly
// over several lines) or anything else (blank lines, comments).
struct Entrada {
  enum Tipo { kSeccion, kBorraClave, kValor, kOtra } tipo = kOtra;
  size_t primera = 0, ultima = 0;  // physical lines
  QString clave;                   // sections and deletions
  QString nombre;                  // values; "" for "@"
  QString datos;                   // values: the text after "=", lines joined
  qsizetype posDatos = 0;          // values: where the data begins in the first line
};

struct ArchivoReg {
  QByteArray bytes;
  Codificacion cod = Codificacion::Utf8;
  bool regedit4 = false;
  QString finLinea = QStringLiteral("\r\n");
  std::vector<Linea> lineas;
  std::vector<Entrada> entradas;
};

bool EsAscii(QByteArrayView b) {
  for (char c : b)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

void PartirLineas(ArchivoReg& a, qsizetype inicio) {
  const qsizetype ancho = a.cod == Codificacion::Utf16Le ? 2 : 1;
  const QByteArray& b = a.bytes;
  auto unidad = [&](qsizetype i) {
    return ancho == 2
               ? char16_t(static_cast<unsigned char>(b[i]) | (static_cast<unsigned char>(b[i + 1]) << 8))
               : char16_t(static_cast<unsigned char>(b[i]));
  };
  const qsizetype total = b.size() - (b.size() - inicio) % ancho;
  qsizetype desde = inicio;
  bool finVisto = false;
  for (qsizetype i = inicio; i < total; i += ancho) {
    if (unidad(i) != u'\n') continue;
    const bool cr = i - ancho >= desde && unidad(i - ancho) == u'\r';
    const qsizetype fin = cr ? i - ancho : i;
    a.lineas.push_back(
        {desde, fin, i + ancho, Decodifica(a.cod, QByteArrayView(b).sliced(desde, fin - desde))});
    if (!finVisto) a.finLinea = cr ? QStringLiteral("\r\n") : QStringLiteral("\n");
    finVisto = true;
    desde = i + ancho;
  }
  if (desde < b.size())
    a.lineas.push_back(
        {desde, b.size(), b.size(), Decodifica(a.cod, QByteArrayView(b).sliced(desde, total - desde))});
}

// A quoted text starting at `i` (on the opening quote), with \\ and \"
// escapes; `i` ends past the closing quote. Any other backslash stays.
std::optional<QString> LeeEntreComillas(QStringView t, qsizetype& i) {
  QString r;
  for (++i; i < t.size(); ++i) {
    const QChar c = t[i];
    if (c == u'"') {
      ++i;
      return r;
    }
    if (c == u'\\' && i + 1 < t.size() && (t[i + 1] == u'\\' || t[i + 1] == u'"')) ++i;
    r += t[i];
  }
  return std::nullopt;
}

bool EmpiezaHex(QStringView datos) { return datos.trimmed().startsWith(u"hex", Qt::CaseInsensitive); }

void LeeEntradas(ArchivoReg& a) {
  for (size_t n = 1; n < a.lineas.size(); ++n) {
    Entrada e;
    e.primera = e.ultima = n;
    const QString& t = a.lineas[n].texto;
    qsizetype i = 0;
    while (i < t.size() && t[i].isSpace()) ++i;
    if (i < t.size() && t[i] == u'[') {
      const qsizetype cierre = t.lastIndexOf(u']');
      if (cierre > i) {
        QString clave = t.mid(i + 1, cierre - i - 1).trimmed();
        e.tipo = clave.startsWith(u'-') ? Entrada::kBorraClave : Entrada::kSeccion;
        if (e.tipo == Entrada::kBorraClave) clave.remove(0, 1);
        e.clave = clave;
      }
    } else if (i < t.size() && (t[i] == u'"' || t[i] == u'@')) {
      std::optional<QString> nombre;
      if (t[i] == u'@') {
        nombre = QString();
        ++i;
      } else {
        nombre = LeeEntreComillas(t, i);
      }
      while (nombre && i < t.size() && t[i].isSpace()) ++i;
      if (nombre && i < t.size() && t[i] == u'=') {
        e.tipo = Entrada::kValor;
        e.nombre = *nombre;
        e.posDatos = i + 1;
        e.datos = t.mid(i + 1);
        if (EmpiezaHex(e.datos)) {
          while (e.datos.trimmed().endsWith(u'\\') && e.ultima + 1 < a.lineas.size()) {
            e.datos = e.datos.trimmed().chopped(1);
            e.datos += a.lineas[++e.ultima].texto.trimmed();
          }
          // A "\" that ends the file continues with nothing, as a blank line
          // after it would; so the writer can add that blank line.
          if (e.datos.trimmed().endsWith(u'\\')) e.datos = e.datos.trimmed().chopped(1);
        }
      }
    }
    a.entradas.push_back(std::move(e));
    n = a.entradas.back().ultima;
  }
}

QString QuitaBarras(QString clave) {
  while (clave.startsWith(u'\\')) clave.remove(0, 1);
  while (clave.endsWith(u'\\')) clave.chop(1);
  return clave;
}

bool MismaClave(const QString& a, const QString& b) {
  return QuitaBarras(a).compare(QuitaBarras(b), Qt::CaseInsensitive) == 0;
}

// `borrada` deletes `clave` when it is the key itself or one above it.
bool Borra(const QString& borrada, const QString& clave) {
  const QString b = QuitaBarras(borrada), c = QuitaBarras(clave);
  return c.compare(b, Qt::CaseInsensitive) == 0 || c.startsWith(b + u'\\', Qt::CaseInsensitive);
}

// Whether the file leaves key `clave` in place: a section of it or of a key
// below it (an import creates the keys above a section), after its last
// deletion.
bool ExisteClave(const ArchivoReg& a, const QString& clave) {
  bool existe = false;
  for (const Entrada& e : a.entradas) {
    if (e.tipo == Entrada::kSeccion && Borra(clave, e.clave)) existe = true;
    if (e.tipo == Entrada::kBorraClave && Borra(e.clave, clave)) existe = false;
  }
  return existe;
}

// The key in which a 32-bit program finds the full key `clave` of this file.
QString ClaveVista(const ArchivoReg& a, const QString& clave) {
  const QString software = kRaizLocal + QStringLiteral("\\Software\\");
  const QString c = QuitaBarras(clave);
  if (!c.startsWith(software, Qt::CaseInsensitive)) return c;
  const QString resto = c.mid(software.size());
  if (MismaClave(resto.section(u'\\', 0, 0), kNodoWow64)) return c;
  const QString redirigida = software + kNodoWow64 + u'\\' + resto;
  return ExisteClave(a, redirigida) ? redirigida : c;
}

Fallo FalloLectura(const QFileDevice& f, const QString& ruta) {
  if (f.error() == QFileDevice::PermissionsError) return errores::Crea(errores::kPermisoDenegado, ruta);
  return errores::Crea(errores::kErrorRegistro, QStringLiteral("no se pudo leer ") + ruta);
}

// The file's bytes as the reader sees them; `ruta` only names it in failures.
Resultado<ArchivoReg> Interpreta(QByteArray bytes, const QString& ruta) {
  ArchivoReg a;
  a.bytes = std::move(bytes);
  qsizetype inicio = 0;
  if (a.bytes.startsWith("\xFF\xFE")) {
    a.cod = Codificacion::Utf16Le;
    inicio = 2;
    // A stray byte would put text written after it out of step.
    if (a.bytes.size() % 2 != 0)
      return errores::Crea(errores::kErrorRegistro,
                           QStringLiteral("UTF-16 con un byte suelto al final: ") + ruta);
  } else if (a.bytes.startsWith("\xEF\xBB\xBF")) {
    a.cod = Codificacion::Utf8;
    inicio = 3;
    // Byte offsets of a splice come from re-encoding decoded text.
    if (!EsUtf8(QByteArrayView(a.bytes).sliced(3)))
      return errores::Crea(errores::kErrorRegistro, QStringLiteral("UTF-8 no v\u00e1lido: ") + ruta);
  } else if (EsAscii(a.bytes)) {
    // Only matters for text written later: REGEDIT4 files are 8-bit.
    a.cod = a.bytes.startsWith("REGEDIT4") ? Codificacion::Windows1252 : Codificacion::Utf8;
  } else {
    a.cod = EsUtf8(a.bytes) ? Codificacion::Utf8 : Codificacion::Windows1252;
  }
  PartirLineas(a, inicio);
  const QString cabecera = a.lineas.empty() ? QString() : a.lineas.front().texto.trimmed();
  if (cabecera == kCabecera4) {
    a.regedit4 = true;
  } else if (cabecera != kCabecera5) {
    return errores::Crea(errores::kErrorRegistro, QStringLiteral("no es un archivo de registro: ") + ruta);
  }
  LeeEntradas(a);
  return a;
}

Resultado<ArchivoReg> Carga(const QString& ruta) {
  QFile f(ruta);
  if (!f.exists()) return errores::Crea(errores::kArchivoNoEncontrado, ruta);
  if (!f.open(QIODevice::ReadOnly)) return FalloLectura(f, ruta);
  QByteArray bytes = f.readAll();
  if (f.error() != QFileDevice::NoError) return FalloLectura(f, ruta);
  return Interpreta(std::move(bytes), ruta);
}

// The last entry of value `nombre` in key `clave`, and the last section of
// that key, both after its last deletion.
struct Ubicacion {
  std::optional<size_t> valor;
  std::optional<size_t> seccion;
  std::optional<size_t> ultimoValorDeSeccion;
};

Ubicacion Busca(const ArchivoReg& a, const QString& clave, const QString& nombre) {
  Ubicacion u;
  bool dentro = false;
  for (size_t k = 0; k < a.entradas.size(); ++k) {
    const Entrada& e = a.entradas[k];
    switch (e.tipo) {
      case Entrada::kSeccion:
        dentro = MismaClave(e.clave, clave);
        if (dentro) {
          u.seccion = k;
          u.ultimoValorDeSeccion.reset();
        }
        break;
      case Entrada::kBorraClave:
        dentro = false;
        if (Borra(e.clave, clave)) u = {};
        break;
      case Entrada::kValor:
        if (!dentro) break;
        u.ultimoValorDeSeccion = k;
        if (e.nombre.compare(nombre, Qt::CaseInsensitive) == 0) u.valor = k;
        break;
      case Entrada::kOtra:
        break;
    }
  }
  return u;
}

std::optional<QByteArray> BytesHex(QStringView lista) {
  QByteArray b;
  for (QStringView parte : lista.split(u',')) {
    parte = parte.trimmed();
    if (parte.isEmpty()) continue;
    bool ok = false;
    const uint v = parte.toUInt(&ok, 16);
    if (!ok || parte.size() > 2) return std::nullopt;
    b.append(static_cast<char>(v));
  }
  return b;
}

// The text of a value entry; nullopt for a kind that is not text, a
// deletion, or data that does not parse (`malformado`).
std::optional<QString> TextoDe(const ArchivoReg& a, const Entrada& e, bool& malformado) {
  malformado = false;
  const QString datos = e.datos.trimmed();
  if (datos.startsWith(u'"')) {
    qsizetype i = 0;
    std::optional<QString> t = LeeEntreComillas(datos, i);
    if (!t || !QStringView(datos).sliced(i).trimmed().isEmpty()) malformado = true;
    return t;
  }
  const bool expandible = datos.startsWith(u"hex(2):", Qt::CaseInsensitive);
  if (!expandible && !datos.startsWith(u"hex(1):", Qt::CaseInsensitive)) return std::nullopt;
  std::optional<QByteArray> b = BytesHex(QStringView(datos).sliced(7));
  if (!b || (!a.regedit4 && b->size() % 2 != 0)) {
    malformado = true;
    return std::nullopt;
  }
  QString t = a.regedit4 ? Pagina1252().Decodifica(*b) : Decodifica(Codificacion::Utf16Le, *b);
  const qsizetype nul = t.indexOf(QChar(u'\0'));
  if (nul >= 0) t.truncate(nul);
  return t;
}

// What the reader gives for every value in the file, by key and name (both
// case-folded): its text, or nullopt when it is malformed. Same rules as
// `Busca`: the last entry counts and a key deletion drops what came before.
using Lecturas = std::map<std::pair<QString, QString>, std::optional<QString>>;

Lecturas LeeTodo(const ArchivoReg& a) {
  Lecturas r;
  std::optional<QString> clave;
  for (const Entrada& e : a.entradas) {
    switch (e.tipo) {
      case Entrada::kSeccion:
        clave = QuitaBarras(e.clave).toCaseFolded();
        break;
      case Entrada::kBorraClave:
        clave.reset();
        std::erase_if(r, [&](const auto& par) { return Borra(e.clave, par.first.first); });
        break;
      case Entrada::kValor: {
        if (!clave) break;
        bool malformado = false;
        std::optional<QString> t = TextoDe(a, e, malformado);
        r[{*clave, e.nombre.toCaseFolded()}] =
            malformado ? std::nullopt : std::optional<QString>(t.value_or(QString()));
        break;
      }
      case Entrada::kOtra:
        break;
    }
  }
  return r;
}

QString Escapa(const QString& s) {
  QString r;
  r.reserve(s.size() + 2);
  for (QChar c : s) {
    if (c == u'\\' || c == u'"') r += u'\\';
    r += c;
  }
  return r;
}

QString LineaValor(const QString& nombre, const QString& valor) {
  return u'"' + Escapa(nombre) + QStringLiteral("\"=\"") + Escapa(valor) + u'"';
}

bool TieneSaltoONul(const QString& s) {
  return s.contains(u'\r') || s.contains(u'\n') || s.contains(QChar(u'\0'));
}

class LectorReg : public LectorRegistro {
 public:
  explicit LectorReg(QString ruta) : ruta_(std::move(ruta)) {}

  Resultado<QString> GetRegValue(const QString& hive, QString& clave, QString& nombreValor) override {
    if (hive.compare(QStringLiteral("&H80000002"), Qt::CaseInsensitive) != 0)
      return errores::Crea(errores::kErrorRegistro, QStringLiteral("rama del registro no admitida: ") + hive);
    Resultado<ArchivoReg> a = Carga(ruta_);
    if (!a) return a.estado();
    const QString completa = ClaveVista(a.valor(), kRaizLocal + u'\\' + QuitaBarras(clave));
    const Ubicacion u = Busca(a.valor(), completa, nombreValor);
    if (!u.valor) return QString();
    bool malformado = false;
    std::optional<QString> t = TextoDe(a.valor(), a.valor().entradas[*u.valor], malformado);
    if (malformado)
      return errores::Crea(errores::kErrorRegistro, QStringLiteral("valor mal formado: ") + nombreValor);
    return t.value_or(QString());
  }

 private:
  QString ruta_;
};

class EscritorReg : public EscritorRegistro {
 public:
  explicit EscritorReg(QString ruta) : ruta_(std::move(ruta)) {}

  Estado WriteRegistry(QString& seccion, QString& nombreValor, QString& valor) override {
    if (QuitaBarras(seccion).isEmpty() || seccion.contains(u'[') || seccion.contains(u']') ||
        TieneSaltoONul(seccion) || TieneSaltoONul(nombreValor) || TieneSaltoONul(valor))
      return errores::Crea(errores::kArgumentoNoValido, QStringLiteral("secci\u00f3n, nombre o valor"));
    const QString base = ClaveDeSeccion(QuitaBarras(seccion));
    const QString linea = LineaValor(nombreValor, valor);

    return Reescribe(ruta_, [&](const std::optional<QByteArray>& actual) -> Resultado<QByteArray> {
      if (!actual) {
        const QString texto = kCabecera5 + QStringLiteral("\r\n\r\n[") + base + QStringLiteral("]\r\n") +
                              linea + QStringLiteral("\r\n\r\n");
        return QByteArray("\xFF\xFE") + *Codifica(Codificacion::Utf16Le, texto);
      }
      Resultado<ArchivoReg> a = Interpreta(*actual, ruta_);
      if (!a) return a.fallo();
      // Where the reader finds the section's values, so the value goes there.
      const QString clave = ClaveVista(a.valor(), base);
      Resultado<QByteArray> nuevo = Modifica(a.valor(), clave, nombreValor, valor, linea);
      if (!nuevo) return nuevo.fallo();
      if (!SeLeeIgual(a.valor(), nuevo.valor(), base, clave, nombreValor, valor))
        return errores::Crea(errores::kErrorRegistro,
                             QStringLiteral("el archivo no se leer\u00eda como se escribi\u00f3: ") + ruta_);
      return nuevo;
    });
  }

 private:
  Resultado<QByteArray> Modifica(const ArchivoReg& a, const QString& clave, const QString& nombre,
                                 const QString& valor, const QString& linea) {
    const Ubicacion u = Busca(a, clave, nombre);
    const QString& fl = a.finLinea;
    qsizetype desde = 0, hasta = 0;
    QString texto;
    if (u.valor) {
      // Only the data after "=" changes; the name keeps its own spelling.
      const Entrada& e = a.entradas[*u.valor];
      const Linea& primera = a.lineas[e.primera];
      std::optional<QByteArray> previo = Codifica(a.cod, QStringView(primera.texto).left(e.posDatos));
      desde = primera.inicio + (previo ? previo->size() : 0);
      hasta = a.lineas[e.ultima].fin;
      texto = u'"' + Escapa(valor) + u'"';
    } else if (u.seccion) {
      const Entrada& e = a.entradas[u.ultimoValorDeSeccion.value_or(*u.seccion)];
      const Linea& l = a.lineas[e.ultima];
      // A hex value that ends the file on "\" would take the new line as
      // more of its data; a blank line ends it.
      const QString blanca =
          e.tipo == Entrada::kValor && EmpiezaHex(e.datos) && l.texto.trimmed().endsWith(u'\\') ? fl
                                                                                                : QString();
      if (l.TieneFin()) {
        desde = hasta = l.siguiente;
        texto = blanca + linea + fl;
      } else {
        desde = hasta = l.fin;
        texto = fl + blanca + linea;
      }
    } else {
      const Linea& l = a.lineas.back();
      desde = hasta = a.bytes.size();
      if (!l.TieneFin()) texto += fl;
      if (!l.texto.trimmed().isEmpty()) texto += fl;
      texto += u'[' + clave + u']' + fl + linea + fl;
    }
    std::optional<QByteArray> bytes = Codifica(a.cod, texto);
    if (!bytes)
      return errores::Crea(errores::kErrorRegistro,
                           QStringLiteral("el valor no cabe en la codificaci\u00f3n del archivo: ") + ruta_);
    QByteArray r = a.bytes;
    r.replace(desde, hasta - desde, *bytes);
    return r;
  }

  // Whether `nuevo`, read as the reader will, keeps the encoding of `a`,
  // still finds section key `base` at `clave`, gives `valor` for the value
  // written and every other value as before.
  // Splicing bytes can change how the whole file decodes, so the new bytes
  // are checked rather than trusted.
  bool SeLeeIgual(const ArchivoReg& a, const QByteArray& nuevo, const QString& base, const QString& clave,
                  const QString& nombre, const QString& valor) const {
    Resultado<ArchivoReg> b = Interpreta(nuevo, ruta_);
    if (!b || b.valor().cod != a.cod || b.valor().regedit4 != a.regedit4) return false;
    if (!MismaClave(ClaveVista(b.valor(), base), clave)) return false;
    const Ubicacion u = Busca(b.valor(), clave, nombre);
    if (!u.valor) return false;
    bool malformado = false;
    const std::optional<QString> t = TextoDe(b.valor(), b.valor().entradas[*u.valor], malformado);
    if (malformado || t != valor) return false;
    Lecturas antes = LeeTodo(a), despues = LeeTodo(b.valor());
    const std::pair<QString, QString> escrito{QuitaBarras(clave).toCaseFolded(), nombre.toCaseFolded()};
    antes.erase(escrito);
    despues.erase(escrito);
    return antes == despues;
  }

  QString ruta_;
};

}  // namespace
}  // namespace zefi::reg

namespace zefi {

std::unique_ptr<LectorRegistro> CreaLectorRegistroReg(const QString& archivoReg) {
  return std::make_unique<reg::LectorReg>(archivoReg);
}

std::unique_ptr<EscritorRegistro> CreaEscritorRegistroReg(const QString& archivoReg) {
  return std::make_unique<reg::EscritorReg>(archivoReg);
}

}  // namespace zefi
