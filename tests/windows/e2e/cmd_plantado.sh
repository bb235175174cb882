#!/usr/bin/env bash
# ComSpec unset, and a cmd.exe planted beside the program and in its
# working folder: the batch still runs through the system's cmd, from the
# system folder (its regsvr32, the recorder in this test prefix, gets the
# twelve calls), and the planted cmd.exe never runs.
. "$(dirname "$0")/../../e2e/comun.sh"

# The program in an installation of its own (its bin folder beside the
# build's keys, as prepara-demo.sh reads them), with the planted cmd.exe:
# the recorder under that name, which leaves regsvr32-llamadas.txt beside
# itself when it runs.
propios=$carpeta/instalacion/bin
mkdir -p "$propios"
cp -r "$programas"/. "$propios"/
cp -r "$programas/../claves" "$carpeta/instalacion/"
cp "$programas/pruebas/regsvr32.exe" "$propios/cmd.exe"
programas=$propios

# ComSpec goes from the shared prefix for this run only: it comes back
# however the scenario ends.
clave_entorno='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
export WINEPREFIX=$prefijo WINEDEBUG=-all
comspec=$(wine reg query "$clave_entorno" /v ComSpec 2>/dev/null | tr -d '\r' | awk '/ComSpec/ {print $NF}')
restaura_comspec() {
  wine reg add "$clave_entorno" /v ComSpec /t REG_EXPAND_SZ /d "${comspec:-%SystemRoot%\\system32\\cmd.exe}" /f >/dev/null
  wineserver -w
}
trap restaura_comspec EXIT
wine reg delete "$clave_entorno" /v ComSpec /f >/dev/null 2>&1
wineserver -w
corre --antes-de-abrir "cp '$propios/cmd.exe' trabajo/"
salida_y_linea 0 LogFileBDAct2_9_6_1 "$carpeta_log"

for _ in $(seq 50); do [ -e "$demo/c/RegDLL.bat" ] || break; sleep 0.1; done
igual "RegDLL.bat gone from the drive root" "" "$(ls "$demo/c/RegDLL.bat" 2>/dev/null)"
igual "the planted cmd.exe never ran" "" \
  "$(ls "$propios/regsvr32-llamadas.txt" "$demo/trabajo/regsvr32-llamadas.txt" 2>/dev/null)"
igual "calls that reached the system's regsvr32" 12 \
  "$(cat "$prefijo"/drive_c/windows/{system32,syswow64}/regsvr32-llamadas.txt 2>/dev/null | grep -c '^regsvr32 ')"
termina
