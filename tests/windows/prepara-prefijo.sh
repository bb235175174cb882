#!/bin/bash
# Makes a Wine prefix for the Windows tests, registers the test components
# in it and puts the regsvr32 recorder in place of the system's regsvr32.exe
# (it is a test prefix): the program's cmd runs the system's, in both
# system folders, System32 and SysWOW64, as a 32-bit program sees them. The
# system's own are kept as regsvr32-sistema.exe. Safe to run again: the
# prefix is made once, and the components are registered again each time (a
# rebuilt DLL may have moved). The recorder is pruebas/regsvr32.exe beside
# the components' DLL.
#
#   prepara-prefijo.sh PREFIJO COMPONENTES_DLL
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "uso: $0 PREFIJO COMPONENTES_DLL" >&2
  exit 2
fi
prefijo=$1
dll=$2
[ -f "$dll" ] || { echo "$0: no existe $dll" >&2; exit 1; }

export WINEPREFIX=$prefijo
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and installing them would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="

mkdir -p "$prefijo"
if [ ! -f "$prefijo/.listo" ]; then
  wine wineboot -i
  wineserver -w
  touch "$prefijo/.listo"
fi

sistema=$prefijo/drive_c/windows
for carpeta in system32 syswow64; do
  [ -d "$sistema/$carpeta" ] || continue
  [ -e "$sistema/$carpeta/regsvr32-sistema.exe" ] ||
    cp "$sistema/$carpeta/regsvr32.exe" "$sistema/$carpeta/regsvr32-sistema.exe"
done
# The components are 32-bit: the 32-bit regsvr32 registers them, in the
# registry view that the 32-bit program reads.
if [ -e "$sistema/syswow64/regsvr32-sistema.exe" ]; then
  wine 'C:\windows\syswow64\regsvr32-sistema.exe' /s "$(winepath -w "$dll")"
else
  wine 'C:\windows\system32\regsvr32-sistema.exe' /s "$(winepath -w "$dll")"
fi
grabador=$(dirname "$dll")/pruebas/regsvr32.exe
if [ -f "$grabador" ]; then
  for carpeta in system32 syswow64; do
    [ -d "$sistema/$carpeta" ] && cp "$grabador" "$sistema/$carpeta/regsvr32.exe"
  done
fi
# The registry reaches the prefix's files when the server ends.
wineserver -w
