#!/usr/bin/env bash
# The server holds the login for a few seconds: the window is painted while
# the start-up waits, a click on the greyed "Iniciar" meanwhile is not acted
# on, and leaving the ready window through "Salir" ends with status 3 and
# nothing run, logged or stamped.
. "$(dirname "$0")/comun.sh"

corre --standin "--hold-login 4000" --clic-al-arrancar --sin-iniciar
salida_y_linea 3
igual "steps: clicked while starting, ready, left without running" \
  "clic-al-arrancar lista salir-sin-iniciar salida=3" "$(pasos)"

# The screenshot taken while the login was held shows the painted window.
pixel() { convert "$demo/capturas/arrancando.png" -format "%[pixel:p{$1,$2}]" info: 2>&1; }
igual "window colour while starting" "srgb(1,159,79)" "$(pixel 2 2)"
igual "Frame1 colour while starting" "srgb(204,204,204)" "$(pixel 16 52)"
igual "Frame2 colour while starting" "srgb(204,204,204)" "$(pixel 16 135)"

igual "batches executed" "" "$(lotes)"
igual "log files anywhere" "" "$(find "$demo" -name '*LogFileBDAct*' | tr '\n' ' ')"
igual "FechaEncript in the registry file" 0 "$(iconv -f UTF-16LE -t UTF-8 "$demo/zefi.reg" | grep -c FechaEncript)"
sin_clave
termina
