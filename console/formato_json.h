// The --formato=json output of --revisar and --desatendido, for a program
// that collects many installations' results: one JSON object per line on
// standard output, in ASCII (every other character as \uXXXX), with these
// keys, which do not change:
//   "tipo"       "revision" (one check of --revisar), "paso" (one step of
//                --desatendido) or "fin" (the last object, always there);
//   "nombre"     the check or step, a fixed lower-case name (revision:
//                otra_corrida, componentes, registro_dll, dll_componentes,
//                equipo, bases_datos, ejecutables, script_dos, script_uno,
//                fecha_encriptada, carpeta_logs, desconexion; paso: bloqueo,
//                arranque, actualizacion);
//   "resultado"  revision: bien, falla, aviso, omitida, no_llega; paso:
//                bien, falla, errores, interrumpida, ocupada;
//   "texto"      the words, in Spanish, as the text output gives them;
// and on "fin": "salida" (the exit status), "logs" (the host paths of the
// log files written, maybe none) and "texto" (the closing line).
#pragma once

#include <QString>
#include <QStringList>

namespace zefi::json {

QString Renglon(const QString& tipo, const QString& nombre, const QString& resultado, const QString& texto);
QString Fin(int salida, const QStringList& logs, const QString& texto);

// The result words of --revisar's text lines as the JSON gives them.
QString ResultadoRevision(const QString& enTexto);

}  // namespace zefi::json
