#!/usr/bin/env bash
# Record two names another computer: the program ends at once, with no box,
# no log line anywhere, and without connecting.
. "$(dirname "$0")/comun.sh"

corre --prepara "--servidor OTRAMAQUINA"
salida_y_linea 2
igual "steps: closed while starting, no box" "cerrado-al-arrancar salida=2" "$(pasos)"
igual "log files anywhere" "" "$(find "$demo" -name '*LogFileBDAct*' | tr '\n' ' ')"
igual "logins at the server" 0 "$(grep -c '"evento":"login"' "$demo/transcripcion.jsonl")"
sin_clave
termina
