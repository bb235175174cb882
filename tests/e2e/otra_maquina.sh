#!/usr/bin/env bash
# Record two names another computer: the program ends at once, with no box,
# no log line anywhere, and without connecting. The closing line says why,
# naming this computer only (nothing of the record).
. "$(dirname "$0")/comun.sh"

equipo=$(hostname | cut -d. -f1)
motivo_linea="Este equipo, $equipo, no es el servidor de la base de datos dos (el de DatosServerDos): corra la actualización en ese servidor."

corre --prepara "--servidor OTRAMAQUINA"
salida_y_linea 2
igual "steps: closed while starting, no box" "cerrado-al-arrancar salida=2" "$(pasos)"
igual "log files anywhere" "" "$(find "$demo" -name '*LogFileBDAct*' | tr '\n' ' ')"
igual "logins at the server" 0 "$(grep -c '"evento":"login"' "$demo/transcripcion.jsonl")"
igual "the line does not name the record's server" 0 "$(linea_desenlace | grep -c OTRAMAQUINA)"
sin_clave

if [ -z "$prefijo" ]; then
  echo "--- unattended, without a display: no window opened, and the line says so"
  corre --sin-display --prepara "--servidor OTRAMAQUINA" --argumentos --desatendido
  sin_ventana=1
  salida_y_linea 2
  igual "log files anywhere" "" "$(find "$demo" -name '*LogFileBDAct*' | tr '\n' ' ')"
  sin_clave
fi
termina
