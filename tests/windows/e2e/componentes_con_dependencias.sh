#!/usr/bin/env bash
# The installed system's three classes served by a component that imports
# two DLLs of its own, one beside it and one in a folder on PATH, as the
# system's components built with old toolchains do: the component is
# created, with both, and the run is clean.
. "$(dirname "$0")/../../e2e/comun.sh"

sistema=$prefijo/drive_c/ZEFI-dependencias
rm -rf "$sistema"
mkdir -p "$sistema/Componente" "$sistema/EnPath"
cp "$programas/pruebas/componentes-dependientes.dll" "$programas/pruebas/dependencia-junto.dll" "$sistema/Componente/"
cp "$programas/pruebas/dependencia-path.dll" "$sistema/EnPath/"
export WINEPATH='C:\ZEFI-dependencias\EnPath'
export WINEPREFIX=$prefijo WINEDEBUG=-all
regsvr32=regsvr32
[ ! -e "$prefijo/drive_c/windows/syswow64/regsvr32-sistema.exe" ] || regsvr32='C:\windows\syswow64\regsvr32-sistema.exe'
servidor='C:\ZEFI-dependencias\Componente\componentes-dependientes.dll'
valor() {  # valor KEY: the key's default value in the 32-bit view
  wine reg query "$1" /ve /reg:32 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *//p'
}

# The demo registers the prefix's own components each time: this one after.
corre --antes-de-abrir "wine '$regsvr32' /s '$servidor'"
salida_y_linea 0 LogFileBDAct2_9_6_1 "$carpeta_log"
clsid=$(valor 'HKCR\Funciones_ZEFI.cls_Registry\CLSID')
igual "the registry reader's server" "$servidor" "$(valor "HKCR\CLSID\\$clsid\InprocServer32")"

# The other runs get the prefix's own components back.
wine "$regsvr32" /s "$(winepath -w "$programas/componentes-prueba.dll")"
rm -rf "$sistema"
termina
