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
regsvr32=regsvr32
[ ! -e "$prefijo/drive_c/windows/syswow64/regsvr32-sistema.exe" ] || regsvr32='C:\windows\syswow64\regsvr32-sistema.exe'
registra() { wine "$regsvr32" /s "$1" > /dev/null 2>&1; }
registra 'C:\ZEFI-dependencias\Componente\componentes-dependientes.dll' ||
  falla "the component with dependencies registers" "regsvr32 failed"

# The prefix's registration is made again for each run: this one's comes after.
corre --antes-de-abrir "wine '$regsvr32' /s 'C:\\ZEFI-dependencias\\Componente\\componentes-dependientes.dll'"
salida_y_linea 0 LogFileBDAct2_9_6_1 "$carpeta_log"
igual "the three classes' server" 'C:\ZEFI-dependencias\Componente\componentes-dependientes.dll' \
  "$(wine reg query 'HKCR\Funciones_ZEFI.cls_Registry\CLSID' /ve /reg:32 2>/dev/null | tr -d '\r' |
     sed -n 's/.*REG_SZ *//p' | xargs -I{} wine reg query 'HKCR\CLSID\{}\InprocServer32' /ve /reg:32 2>/dev/null |
     tr -d '\r' | sed -n 's/.*REG_SZ *//p')"

# The other runs get the prefix's own components back.
registra "$(winepath -w "$programas/componentes-prueba.dll")"
rm -rf "$sistema"
termina
