// The --formato=json output of --revisar and --desatendido, for a program
// that collects many installations' results: one JSON object per line on
// standard output, in ASCII (every other character as \uXXXX). Keys are
// only ever added, never renamed or dropped:
//   "tipo"       "revision" (one check of --revisar), "paso" (one step of
//                --desatendido) or "fin" (the last object, always there);
//   "nombre"     the check or step, a fixed lower-case name (revision:
//                otra_corrida, componentes, registro_dll, dll_componentes,
//                equipo, bases_datos, aplicada, ejecutables, script_dos,
//                script_uno, fecha_encriptada, carpeta_logs, desconexion;
//                paso: bloqueo, arranque, base_dos, base_uno, actualizacion);
//   "resultado"  revision: bien, falla, aviso, omitida, no_llega; paso:
//                bien, falla, errores, interrumpida, omitida, ocupada, ajeno;
//   "texto"      the words, in Spanish, as the text output gives them;
// revision "aplicada" adds "aplicada": {"base_dos": true|false|null,
// "base_uno": ...}; paso "base_dos"/"base_uno" add "origen", "lotes",
// "lote_fallido", "error" (and "tolerado" when the embedded SQL took over);
// paso "arranque" that fails adds "fallo", the --revisar check that stopped
// it. On "fin": "salida" (the exit status), "logs" (the host paths of the
// log files written, maybe none), "texto" (the closing line), "version",
// "instalacion", "equipo" and "hora" (UTC, ISO 8601 with its offset).
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "console/aplicada.h"
#include "records/contexto.h"

namespace zefi::json {

// `mas`: further keys of that object.
QString Renglon(const QString& tipo, const QString& nombre, const QString& resultado, const QString& texto,
                const QJsonObject& mas = {});
QString Fin(int salida, const QStringList& logs, const QString& texto, const QJsonObject& mas = {});

// The time as "hora" gives it: UTC, to the second, with "+00:00".
QString HoraUtc(const QDateTime& hora);

// The step of one database's runner ("dos" or "uno"): its result word
// (bien; falla when a failure was logged; omitida when its runner never
// started; interrumpida when a stop came while it ran, `enCurso`), its
// words and its fields origen, lotes, lote_fallido, error, tolerado.
struct PasoBase {
  QString resultado;
  QString texto;
  QJsonObject campos;
};
PasoBase DeBase(const QString& cual, const Contexto::ResultadoBase& r, bool enCurso);

// The "aplicada" field of --revisar's check of that name.
QJsonObject DeAplicada(const EstadoAplicada& estado);

// The result words of --revisar's text lines as the JSON gives them.
QString ResultadoRevision(const QString& enTexto);

}  // namespace zefi::json
