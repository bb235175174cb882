#!/usr/bin/env bash
# A system DLL withheld, as a trimmed system or an application-control
# policy can withhold it. ODBC32.dll: the login that needs it fails as any
# failed login does, naming the DLL, and the window, --desatendido and
# --revisar each end with their own line and status. dwmapi.dll, which Qt's
# window calls unchecked: one line names it, status 69. Never an unhandled
# exception; nothing reaches the server.
. "$(dirname "$0")/../../e2e/comun.sh"

export WINEDLLOVERRIDES="odbc32="
falta='Error al cargar la DLL: ODBC32.dll'
sin_excepcion() {  # the run ended as the program ends it, not by an exception
  if grep -qai 'unhandled exception\|c06d007' "$demo/programa.err" 2>/dev/null; then
    falla "no unhandled exception" "found: $(grep -ai 'exception' "$demo/programa.err" | head -3)"
  else
    bien "no unhandled exception"
  fi
}

# The start-up logs in the current folder until it knows the log folder.
nombra_dll() {  # nombra_dll: the error log's one entry names the DLL
  igual "the error log's entries" 1 "$(lineas_log errLogFileBDAct2_9_6_1 "$demo/trabajo")"
  igual "the error log names the DLL" 1 "$(lee_log errLogFileBDAct2_9_6_1 "$demo/trabajo" | grep -c "$falta")"
}

echo "--- the window"
corre
sin_excepcion
salida_y_linea 2 errLogFileBDAct2_9_6_1 "$demo/trabajo"
igual "steps: closed at start-up" "cerrado-al-arrancar salida=2" "$(pasos)"
nombra_dll
igual "batches at the server" "" "$(lotes)"

echo "--- --desatendido"
corre --sin-clics --argumentos --desatendido
sin_excepcion
salida_y_linea 2 errLogFileBDAct2_9_6_1 "$demo/trabajo"
nombra_dll
igual "batches at the server" "" "$(lotes)"

echo "--- --revisar"
corre --sin-clics --argumentos --revisar
sin_excepcion
informe=$(salida_programa)
printf '%s\n' "$informe" | sed 's/^/  | /'
igual "exit status" 2 "$salida"
grep -q "^\[FALLA.*$falta" <<< "$informe" && bien "the failed check names the DLL" ||
  falla "the failed check names the DLL" "expected a [FALLA] line with: $falta"
[[ $(tail -n 1 <<< "$informe") == "ActualizaZEFI2_9_6_1 --revisar: la actualización no empezaría "*"(salida 2)."* ]] &&
  bien "its own closing line" || falla "its own closing line" "found: $(tail -n 1 <<< "$informe")"
igual "batches at the server" "" "$(lotes)"

echo "--- dwmapi.dll, in the window"
export WINEDLLOVERRIDES="dwmapi="
corre
sin_excepcion
igual "exit status" 69 "$salida"
igual "the closing line names the DLL" \
  "ActualizaZEFI2_9_6_1: falta una parte del sistema, el programa se detuvo donde la necesitaba (salida 69). Error al cargar la DLL: dwmapi.dll (Module not found.)." \
  "$(linea_desenlace)"
igual "batches at the server" "" "$(lotes)"
termina
