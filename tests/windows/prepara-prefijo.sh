#!/bin/bash
# Makes a Wine prefix for the Windows tests and registers the test
# components in it. Safe to run again: the prefix is made once, and the
# components are registered again each time (a rebuilt DLL may have moved).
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

# The components are 32-bit: the 32-bit regsvr32 registers them, in the
# registry view that the 32-bit program reads.
wine 'C:\windows\syswow64\regsvr32.exe' /s "$(winepath -w "$dll")"
# The registry reaches the prefix's files when the server ends.
wineserver -w
