#!/usr/bin/env bash
# The server holds the login past the login timeout: the database check logs
# its line in the current folder and the program ends without a box.
. "$(dirname "$0")/comun.sh"

corre --standin "--hold-login 5000" --entorno ZEFI_TIEMPO_LOGIN=1
salida_y_linea 2 errLogFileBDAct2_9_6_1 "$demo/trabajo"
igual "steps: closed while starting, no box" "cerrado-al-arrancar salida=2" "$(pasos)"
igual "error log entries in the current folder" 1 "$(lineas_log errLogFileBDAct2_9_6_1 "$demo/trabajo")"
entrada_log "the check's error line" errLogFileBDAct2_9_6_1 "$demo/trabajo" \
  "Error al verificar las bases de datos. Descripción del error: "
igual "log files in the log folder" "" "$(find "$carpeta_log" -name '*LogFileBDAct*' | tr '\n' ' ')"
igual "batches executed" "" "$(lotes)"
sin_clave
termina
