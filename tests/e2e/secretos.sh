#!/usr/bin/env bash
# The server refuses the records' password: the failure is logged with the
# server's description, and the deciphered password is in no file of the
# run (every scenario checks this too, on its own files).
. "$(dirname "$0")/comun.sh"

corre --clave-standin 'otra-clave'
igual "exit status" 0 "$salida"
igual "steps: closed while starting, no box" "cerrado-al-arrancar salida=0" "$(pasos)"
igual "refused logins" 1 "$(grep -c '"evento":"login".*"aceptado":false' "$demo/transcripcion.jsonl")"
entrada_log "the check's error line" errLogFileBDAct2_9_6_1 "$demo/trabajo" \
  "Error al verificar las bases de datos. Descripción del error: Login failed for user 'sa'. "
sin_clave
termina
