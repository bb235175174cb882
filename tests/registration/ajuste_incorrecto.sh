#!/usr/bin/env bash
# A setting that the program cannot work with stops it at once: exit status
# 4, one line on standard error naming the setting, and nothing run: no
# window shown, no batch written, no interpreter started, no log.
#
#   ajuste_incorrecto.sh PROGRAM
set -uo pipefail
programa=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export XDG_RUNTIME_DIR=$dir
mkdir -p "$dir/c/ZEFI/Ejecutables" "$dir/unidades"
ln -s "$dir/c" "$dir/unidades/c:"
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\ZEFI]\r\n"PathEjecutables"="C:\\\\ZEFI\\\\Ejecutables\\\\"\r\n' > "$dir/zefi.reg"
printf '#!/bin/sh\ntouch "%s/corrio"\n' "$dir" > "$dir/interprete.sh"
fallos=0
prueba() {  # prueba WHAT EXPECTED_IN_LINE [VAR=VALUE]... [-- PROGRAM OPTION...]
  local que=$1 esperado=$2 r=0 err variables=() opciones=()
  shift 2
  while (($#)) && [ "$1" != -- ]; do variables+=("$1"); shift; done
  (($#)) && shift && opciones=("$@")
  err=$(cd "$dir" && env QT_QPA_PLATFORM=offscreen ZEFI_REGISTRO="$dir/zefi.reg" ZEFI_DOSDEVICES="$dir/unidades" \
    ZEFI_INTERPRETE="/bin/sh $dir/interprete.sh" "${variables[@]}" timeout 60 "$programa" "${opciones[@]}" 2>&1 >/dev/null) || r=$?
  sleep 0.3
  local restos
  restos=$(cd "$dir" && ls corrio c/RegDLL.bat errLogFileBDAct* 2>/dev/null)
  # One line, whatever the value holds.
  if [ "$r" = 4 ] && [[ $err == *"$esperado"* ]] && [[ $err == "ActualizaZEFI2_9_6_1: un ajuste no es válido, no se hizo nada (salida 4). "* ]] &&
     [ "$(printf '%s\n' "$err" | wc -l)" = 1 ] && [ -z "$restos" ]; then
    echo "ok:   $que"
  else
    echo "FAIL: $que"; echo "  status: $r"; echo "  stderr: $(cat -A <<< "$err" | head -c 600)"
    echo "  expected in it: $esperado"; echo "  left:   $restos"
    fallos=$((fallos + 1))
  fi
}
prueba "EBCDIC code page" 'ZEFI_CODIGO_PAGINA="IBM037" no es una página de códigos admitida' ZEFI_CODIGO_PAGINA=IBM037
prueba "double-byte code page" 'ZEFI_CODIGO_PAGINA="Shift_JIS"' ZEFI_CODIGO_PAGINA=Shift_JIS
prueba "unknown code page" 'ZEFI_CODIGO_PAGINA="x-no-existe"' ZEFI_CODIGO_PAGINA=x-no-existe
prueba "Wine's page" 'ZEFI_CODIGO_PAGINA_CMD="GBK"' ZEFI_CODIGO_PAGINA_CMD=GBK
prueba "interpreter that cannot be told" 'ZEFI_INTERPRETE="python3 -c' ZEFI_INTERPRETE='python3 -c'
prueba "wine with no cmd" 'ZEFI_INTERPRETE="wine notepad" no nombra cmd ni un shell POSIX' ZEFI_INTERPRETE='wine notepad'

# Settings that name nothing: without drive C: both script files would count
# as missing and the embedded update would run on both databases.
prueba "missing drive folder" "ZEFI_DOSDEVICES=\"$dir/no-esta\" no existe" ZEFI_DOSDEVICES="$dir/no-esta"
prueba "drive folder without c:" "ZEFI_DOSDEVICES=\"$dir/c\" no tiene la unidad C:" ZEFI_DOSDEVICES="$dir/c"
prueba "missing registry file" "ZEFI_REGISTRO=\"$dir/no-esta.reg\" no existe" ZEFI_REGISTRO="$dir/no-esta.reg"
prueba "registry file that is a folder" "ZEFI_REGISTRO=\"$dir/c\" no es un archivo" ZEFI_REGISTRO="$dir/c"
for segundos in abc 3s -5 0 99999999999999 ' 30' 3601; do
  prueba "login timeout [$segundos]" "ZEFI_TIEMPO_LOGIN=\"$segundos\" no es un número entero de segundos de 1 a 3600" \
    ZEFI_TIEMPO_LOGIN="$segundos"
done

# Echoed on one line: control characters and bytes that are not UTF-8, escaped.
prueba "a value holding a line break" 'ZEFI_CODIGO_PAGINA="IBM037\nZEFI_X=\x1b[31m" no es una página' \
  ZEFI_CODIGO_PAGINA=$'IBM037\nZEFI_X=\e[31m'
prueba "a value that is not UTF-8" 'ZEFI_ODBC="DRIVER={FreeTDS};SERVER=Compa\xf1ia" no es texto UTF-8' \
  ZEFI_ODBC=$'DRIVER={FreeTDS};SERVER=Compa\xf1ia'

# Every start judges its settings; a display that cannot be opened does not
# make an unattended start abort before it does.
prueba "unattended, stale display" "ZEFI_DOSDEVICES=\"$dir/no-esta\" no existe" \
  ZEFI_DOSDEVICES="$dir/no-esta" QT_QPA_PLATFORM= DISPLAY=:57 WAYLAND_DISPLAY= -- --desatendido
prueba "check-only start" "ZEFI_REGISTRO=\"$dir/no-esta.reg\" no existe" ZEFI_REGISTRO="$dir/no-esta.reg" -- --revisar
exit $((fallos > 0))
