#!/usr/bin/env bash
# ODBC32.dll withheld, as a trimmed system or an application-control policy
# can withhold it: the login that needs it fails as any failed login does,
# naming the DLL, and the window, --desatendido and --revisar each end with
# their own line and status. Nothing reaches the server.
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

echo "--- the window"
corre
sin_excepcion
salida_y_linea 2 errLogFileBDAct2_9_6_1 "$carpeta_log"
igual "steps: the start-up box, then left through Salir" "caja-arranque sin-lista salida=2" "$(pasos)"
entrada_log "the error log names the DLL" errLogFileBDAct2_9_6_1 "$carpeta_log" "$(lee_log errLogFileBDAct2_9_6_1 "$carpeta_log" | grep -o "^[^|]*|[^|]*|[^|]*$falta" | head -1 | cut -d'|' -f3-)"
igual "batches at the server" "" "$(lotes)"

echo "--- --desatendido"
mensajes_linea=
corre --sin-clics --argumentos --desatendido
sin_excepcion
igual "exit status" 2 "$salida"
linea=$(linea_desenlace)
echo "  | $linea"
[[ $linea == "ActualizaZEFI2_9_6_1: "*"(salida 2)."* ]] && bien "its own closing line" || falla "its own closing line" "found: $linea"
igual "the error log names the DLL" 1 "$(lee_log errLogFileBDAct2_9_6_1 "$carpeta_log" | grep -c "$falta")"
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
termina
