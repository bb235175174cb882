#!/usr/bin/env bash
# The server refuses the records' password: the failure is logged with the
# server's description, and the deciphered password is in no file of the
# run (every scenario checks this too, on its own files, the program's
# standard error among them).
. "$(dirname "$0")/comun.sh"

corre --clave-standin 'otra-clave'
salida_y_linea 2 errLogFileBDAct2_9_6_1 "$demo/trabajo"
igual "steps: closed while starting, no box" "cerrado-al-arrancar salida=2" "$(pasos)"
igual "refused logins" 1 "$(grep -c '"evento":"login".*"aceptado":false' "$demo/transcripcion.jsonl")"
entrada_log "the check's error line" errLogFileBDAct2_9_6_1 "$demo/trabajo" \
  "Error al verificar las bases de datos. Descripción del error: Login failed for user 'sa'. "
igual "the error line names the ODBC driver, once" 1 \
  "$(cuenta 'controlador ODBC: FreeTDS' "$(lee_log errLogFileBDAct2_9_6_1 "$demo/trabajo")")"
# The outcome line (checked whole above) carries nothing of record two
# either: not its enciphered password, not its database.
linea=$(linea_desenlace)
IFS='|' read -r _ _ cifrada base < <(iconv -f UTF-16LE -t UTF-8 "$demo/zefi.reg" | tr -d '\r' |
  sed -n 's/^"DatosServerDos"="\(.*\)"$/\1/p')
[ -n "$cifrada" ] && [[ $linea != *"$cifrada"* ]] && [[ $linea != *"$base"* ]] &&
  bien "the outcome line holds no field of the record" ||
  falla "the outcome line holds no field of the record" "line: $linea"
sin_clave
termina
