#!/usr/bin/env bash
# Stops as an administrator's tools send them. timeout, sent SIGTERM while
# the stand-in holds a batch, signals the program and then its whole process
# group: the two copies are one stop, so the held batch finishes (no cancel
# reaches the server) and the run stops before the next one. A stop, with a
# copy, while the stand-in holds the last batch of database one undoes
# nothing: the date stamp is stored, the success line written, the status is
# 0 and the closing line says the stop came with the work done.
. "$(dirname "$0")/comun.sh"

cancelaciones() { grep -c '"evento":"atencion"' "$demo/transcripcion.jsonl"; }

echo "--- timeout's SIGTERM, to the program and then to its group"
guion ScriptAll2_9_6_1_Vudodiziz.sql "UPDATE FONDLABORES SET Marca = 1" GO \
  "UPDATE FONDLABORES SET Marca = 'E2E-LENTO'" GO "UPDATE FONDLABORES SET Marca = 'E2E-NUNCA'" GO
guion ScriptAll2_9_6_1_ZEFICT.sql "UPDATE ACTPRINCIPAL SET Status = 0" GO
if retenido 4000 --programas "$(envoltorio con-timeout 'exec timeout 600 "$programa" "$@"')"; then
  padre=$(ps -o ppid= -p "$pid" | tr -d ' ')
  igual "the program runs under timeout" timeout "$(ps -o comm= -p "$padre")"
  kill -TERM "$padre"
  espera_fondo
  igual "exit status" 143 "$salida"
  igual "the held batch was let finish: no cancel at the server" 0 "$(cancelaciones)"
  igual "batches: the first, the held one, nothing after" \
    "Vudodiziz|-|UPDATE FONDLABORES SET Marca = 1 [CRLF] Vudodiziz|-|UPDATE FONDLABORES SET Marca = 'E2E-LENTO' [CRLF]" \
    "$(lotes_resumidos | tr '\n' ' ' | sed 's/ $//')"
  entrada_log "the error log names one stop, not cancelled" errLogFileBDAct2_9_6_1 "$carpeta_log" \
    "Error en Actualizar. Descripción del error: Se ha producido una interrupción: la actualización se detuvo por SIGTERM en la base de datos dos (Vudodiziz). Último lote enviado: el que empieza en la línea 3 de C:\\ScriptAll2_9_6_1_Vudodiziz.sql (\"UPDATE FONDLABORES SET Marca = 'E2E-LENTO'\"). No se envió"
  igual "the closing line: interrupted, nothing cancelled" 1 \
    "$(linea_desenlace | grep -c '^ActualizaZEFI2_9_6_1: la actualización se interrumpió por SIGTERM: no se envió ningún lote más')"
fi

echo "--- a stop and its copy during the last batch of database one"
guion ScriptAll2_9_6_1_Vudodiziz.sql "UPDATE FONDLABORES SET Marca = 1" GO
guion ScriptAll2_9_6_1_ZEFICT.sql "UPDATE ACTPRINCIPAL SET Status = 0" GO "UPDATE ACTPRINCIPAL SET Status = 'E2E-LENTO'" GO
if retenido 4000; then
  kill -TERM "$pid"
  kill -TERM "$pid"
  espera_fondo
  igual "exit status" 0 "$salida"
  igual "no cancel at the server" 0 "$(cancelaciones)"
  igual "every batch was sent" "Vudodiziz:1 ZEFICT:2" \
    "$(lotes | cut -d'|' -f1 | uniq -c | awk '{ printf "%s%s:%s", sep, $2, $1; sep = " " }')"
  sello_de_hoy
  igual "one success entry" 1 "$(lineas_log LogFileBDAct2_9_6_1 "$carpeta_log")"
  sin_log "no error log" errLogFileBDAct2_9_6_1 "$carpeta_log"
  igual "the closing line says the stop came with the work done" \
    "ActualizaZEFI2_9_6_1: la actualización terminó sin errores (SIGTERM llegó con el trabajo ya hecho y no deshizo nada) (salida 0). Logs escritos: \"$(realpath "$(archivos_log LogFileBDAct2_9_6_1 "$carpeta_log")")\"." \
    "$(linea_desenlace)"
  igual "the lock let go" "" "$(cat "$demo/zefi.reg.bloqueo")"
fi
termina
