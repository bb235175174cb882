#!/usr/bin/env bash
# The unattended start without a display: no window and no click, the same
# start-up and run as a clicked one. A clean run applies both files, stores
# the stamp, logs success, runs the registration batch and exits 0, the
# box's text in the outcome line; a failing batch makes it exit 1. With a
# display the window does the same, with no box waiting for a click.
. "$(dirname "$0")/comun.sh"

# The Windows program always has a display: Wine's, under Xvfb, where its
# window shows the run and closes by itself.
sin_display=--sin-display; [ -z "$prefijo" ] || sin_display=--sin-clics

echo "--- a clean run"
corre $sin_display --argumentos --desatendido
mensajes_linea='Mensaje: "Se actualizó la base de datos". '
salida_y_linea 0 LogFileBDAct2_9_6_1 "$carpeta_log"
igual "steps: waited for the end" "salida=0" "$(pasos)"
igual "success log entries" 1 "$(lineas_log LogFileBDAct2_9_6_1 "$carpeta_log")"
sin_log "no error log in the log folder" errLogFileBDAct2_9_6_1 "$carpeta_log"
sin_log "no error log in the current folder" errLogFileBDAct2_9_6_1 "$demo/trabajo"
sello_de_hoy
igual "batches in database two, then in database one" "Vudodiziz:4 ZEFICT:2" \
  "$(lotes | cut -d'|' -f1 | uniq -c | awk '{ printf "%s%s:%s", sep, $2, $1; sep = " " }')"
# The demo's interpreter records the batch; under Wine the regsvr32 recorder records its calls.
for _ in $(seq 50); do [ -e "$demo/c/RegDLL.bat" ] || break; sleep 0.1; done
if [ -n "$prefijo" ]; then
  igual "regsvr32 called 12 times" 12 \
    "$(cat "$prefijo"/drive_c/windows/{system32,syswow64}/regsvr32-llamadas.txt 2>/dev/null | grep -c '^regsvr32 ')"
else
  igual "the registration batch ran: 12 regsvr32 lines" 12 "$(grep -c '^regsvr32 ' "$demo/RegDLL-ejecutado.bat" 2>/dev/null)"
fi
igual "RegDLL.bat gone from the drive root" "" "$(ls "$demo/c/RegDLL.bat" 2>/dev/null)"
igual "standard output" "" "$(salida_programa)"
sin_clave

echo "--- a failing batch"
guion ScriptAll2_9_6_1_Vudodiziz.sql "UPDATE FONDLABORES SET Marca = 1" GO "UPDATE NOEXISTE SET Marca = 'E2E-OTRO'" GO
corre $sin_display --argumentos --desatendido --standin "--fail E2E-OTRO=208" --antes-de-abrir "$copia_guiones"
mensajes_linea='Mensaje: "Verificar el log de actualización / El archivo se generó en: C:\ZEFI\Actualizacion ZEFI 2.9.6.1\ / Reporte al administrador del sistema". '
salida_y_linea 1 errLogFileBDAct2_9_6_1 "$carpeta_log"
igual "error log entries" 1 "$(lineas_log errLogFileBDAct2_9_6_1 "$carpeta_log")"
igual "batches: the failing one, then database one's" "Vudodiziz|-| Vudodiziz|208| ZEFICT|-| ZEFICT|-|" \
  "$(lotes | cut -d'|' -f1,2 | sed 's/$/|/' | tr '\n' ' ' | sed 's/ $//')"
sin_log "no success log" LogFileBDAct2_9_6_1 "$carpeta_log"
sello_de_hoy

if [ -z "$prefijo" ]; then
  # The program waits for its registration batch before it ends (and lets
  # the next run start): a recorder that takes a second has run, and its
  # batch is gone, the moment the program has ended; nothing polls for it.
  echo "--- a slow registration batch: done and deleted when the program ends"
  lento="printf '#!/bin/sh\\nsleep 1\\ncp \"\$1\" \"\$(dirname \"\$0\")/RegDLL-ejecutado.bat\"\\n' > registra.sh && rm -f RegDLL-ejecutado.bat"
  corre --sin-display --argumentos --desatendido --antes-de-abrir "$lento"
  igual "exit status" 0 "$salida"
  igual "the batch ran to its end: 12 regsvr32 lines" 12 "$(grep -c '^regsvr32 ' "$demo/RegDLL-ejecutado.bat" 2>/dev/null)"
  igual "RegDLL.bat gone from the drive root" "" "$(ls "$demo/c/RegDLL.bat" 2>/dev/null)"

  # A stale DISPLAY, as cron and ssh leave it: no server answers it, so there
  # is no display, and the run goes on without a window instead of aborting.
  echo "--- a display that cannot be opened: no window, the same run"
  corre --sin-display --argumentos --desatendido --entorno DISPLAY=:57
  mensajes_linea='Mensaje: "Se actualizó la base de datos". '
  salida_y_linea 0 LogFileBDAct2_9_6_1 "$carpeta_log"
  igual "standard error: the closing line alone" 1 "$(grep -c . "$demo/programa.err")"
  igual "batches in database two, then in database one" "Vudodiziz:4 ZEFICT:2" \
    "$(lotes | cut -d'|' -f1 | uniq -c | awk '{ printf "%s%s:%s", sep, $2, $1; sep = " " }')"
  sello_de_hoy

  echo "--- with a display: the window runs and closes by itself"
  corre --sin-clics --argumentos --desatendido
  mensajes_linea='Mensaje: "Se actualizó la base de datos". '
  salida_y_linea 0 LogFileBDAct2_9_6_1 "$carpeta_log"
  igual "batches in database two, then in database one" "Vudodiziz:4 ZEFICT:2" \
    "$(lotes | cut -d'|' -f1 | uniq -c | awk '{ printf "%s%s:%s", sep, $2, $1; sep = " " }')"
fi
termina
