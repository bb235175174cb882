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
# Not VERSION nor UxTheme: Wine's own system DLLs load them while the
# process starts, before any of the program's code runs (its comctl32
# imports version.dll, its user32 loads uxtheme.dll by bare name), and Wine,
# which has no KnownDLLs, looks for them beside the program first. On
# Windows the loader takes a KnownDLL's dependencies from the system folder.
nombres=(AUTHZ d3d9 d3d11 dwmapi dxgi NETAPI32 ODBC32 USERENV WINMM WTSAPI32)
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
