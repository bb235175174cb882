#!/usr/bin/env bash
# The command line without a display, one run a case: help, version, a
# wrong option and no option at all end at once with their status and their
# text, reach no server and change nothing in the installation.
. "$(dirname "$0")/comun.sh"

# arguments|status|stream|text that stream holds (the other stays empty)
casos=(
  "--version|0|out|ActualizaZEFI2_9_6_1 2.9.6.1"
  "--help|0|out|  --desatendido  "
  "--help|0|out|  4   un ajuste no es válido"
  "--help|0|out|  ZEFI_CODIGO_PAGINA_CMD"
  "-h|0|out|Uso: ActualizaZEFI2_9_6_1 [--revisar | --desatendido | --help | --version]"
  "--bogus|64|err|ActualizaZEFI2_9_6_1: opción desconocida: --bogus. Vea ActualizaZEFI2_9_6_1 --help."
  "sobrante|64|err|ActualizaZEFI2_9_6_1: argumento de más: sobrante. Vea ActualizaZEFI2_9_6_1 --help."
  "--revisar --desatendido|64|err|ActualizaZEFI2_9_6_1: --revisar y --desatendido no van juntas."
  "--revisar --formato=xml|64|err|ActualizaZEFI2_9_6_1: --formato no admite xml: --formato=texto o --formato=json."
  "|2|err|ActualizaZEFI2_9_6_1: no hay pantalla (DISPLAY y WAYLAND_DISPLAY están vacías) para abrir la ventana; para actualizar sin ventana use --desatendido, y para revisar la instalación sin cambiar nada, --revisar (vea --help)."
)
for caso in "${casos[@]}"; do
  IFS='|' read -r argumentos estado flujo texto <<< "$caso"
  echo "--- ${argumentos:-(no option)}"
  corre --sin-display --argumentos "$argumentos" --antes-de-abrir "$foto > foto-antes.txt"
  igual "[$argumentos] exit status" "$estado" "$salida"
  otro=err; [ "$flujo" == out ] || otro=out
  if grep -qF -- "$texto" "$demo/programa.$flujo"; then
    bien "[$argumentos] standard $flujo holds: $texto"
  else
    falla "[$argumentos] standard $flujo holds the text" "expected: $texto" "found:    $(head -c 600 "$demo/programa.$flujo")"
  fi
  igual "[$argumentos] standard $otro" "" "$(cat "$demo/programa.$otro")"
  igual "[$argumentos] events at the server" 0 "$(eventos)"
  sin_cambios "[$argumentos] the installation is unchanged"
done
# A display that no server answers is no display: the same line, naming it,
# and never Qt's abort.
echo "--- (no option, DISPLAY=:57)"
corre --sin-display --entorno DISPLAY=:57 --antes-de-abrir "$foto > foto-antes.txt"
igual "[DISPLAY=:57] exit status" 2 "$salida"
igual "[DISPLAY=:57] standard error" \
  'ActualizaZEFI2_9_6_1: no hay pantalla (no se pudo abrir la pantalla DISPLAY=":57") para abrir la ventana; para actualizar sin ventana use --desatendido, y para revisar la instalación sin cambiar nada, --revisar (vea --help).' \
  "$(cat "$demo/programa.err")"
igual "[DISPLAY=:57] events at the server" 0 "$(eventos)"
sin_cambios "[DISPLAY=:57] the installation is unchanged"
igual "--version's second line: what it was built with" 1 \
  "$(corre --sin-display --argumentos --version >/dev/null; sed -n 2p "$demo/programa.out" | grep -cE '^Construido con Qt 6\.[0-9.]+ \(en uso 6\.[0-9.]+\), [A-Za-z]+ [0-9.]+, para ')"
termina
