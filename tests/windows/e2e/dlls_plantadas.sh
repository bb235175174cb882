#!/usr/bin/env bash
# A DLL that records its loading, planted beside the program under the
# name of each DLL that the program uses and Windows does not pin to the
# system folder, with Wine told to prefer such a native copy to its own:
# the run is clean, and none of them is loaded.
. "$(dirname "$0")/../../e2e/comun.sh"

# The program in an installation of its own (its bin folder beside the
# build's keys, as prepara-demo.sh reads them), with the planted DLLs.
propios=$carpeta/instalacion/bin
mkdir -p "$propios"
cp -r "$programas"/. "$propios"/
cp -r "$programas/../claves" "$carpeta/instalacion/"
nombres=(AUTHZ d3d9 d3d11 dwmapi dxgi NETAPI32 ODBC32 USERENV UxTheme VERSION WINMM WTSAPI32)
anulaciones=
for n in "${nombres[@]}"; do
  cp "$programas/pruebas/dll-plantada.dll" "$propios/$n.dll"
  anulaciones+="${anulaciones:+;}$(tr 'A-Z' 'a-z' <<< "$n")=n,b"
done
programas=$propios
export WINEDLLOVERRIDES="$anulaciones"

corre
salida_y_linea 0 LogFileBDAct2_9_6_1 "$carpeta_log"
igual "planted DLLs that were loaded" "" "$(cat "$propios/dlls-cargadas.txt" 2>/dev/null | tr -d '\r')"
termina
