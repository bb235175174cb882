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
prueba() {  # prueba WHAT EXPECTED_IN_LINE VAR=VALUE...
  local que=$1 esperado=$2 r=0 linea
  shift 2
  linea=$(cd "$dir" && env QT_QPA_PLATFORM=offscreen ZEFI_REGISTRO="$dir/zefi.reg" ZEFI_DOSDEVICES="$dir/unidades" \
    ZEFI_INTERPRETE="/bin/sh $dir/interprete.sh" "$@" timeout 60 "$programa" 2>&1 >/dev/null | tail -n 1; exit "${PIPESTATUS[0]}") || r=$?
  sleep 0.3
  local restos
  restos=$(cd "$dir" && ls corrio c/RegDLL.bat errLogFileBDAct* 2>/dev/null)
  if [ "$r" = 4 ] && [[ $linea == *"$esperado"* ]] && [[ $linea == "ActualizaZEFI2_9_6_1: un ajuste no es válido, no se hizo nada (salida 4). "* ]] &&
     [ -z "$restos" ]; then
    echo "ok:   $que"
  else
    echo "FAIL: $que"; echo "  status: $r"; echo "  line:   $linea"; echo "  left:   $restos"
    fallos=$((fallos + 1))
  fi
}
prueba "EBCDIC code page" 'ZEFI_CODIGO_PAGINA="IBM037" no es una página de códigos admitida' ZEFI_CODIGO_PAGINA=IBM037
prueba "double-byte code page" 'ZEFI_CODIGO_PAGINA="Shift_JIS"' ZEFI_CODIGO_PAGINA=Shift_JIS
prueba "unknown code page" 'ZEFI_CODIGO_PAGINA="x-no-existe"' ZEFI_CODIGO_PAGINA=x-no-existe
prueba "Wine's page" 'ZEFI_CODIGO_PAGINA_CMD="GBK"' ZEFI_CODIGO_PAGINA_CMD=GBK
prueba "interpreter that cannot be told" 'ZEFI_INTERPRETE="python3 -c' ZEFI_INTERPRETE='python3 -c'
prueba "wrapper option not understood" 'ZEFI_INTERPRETE="sudo -s' ZEFI_INTERPRETE='sudo -s wine cmd /c'
exit $((fallos > 0))
