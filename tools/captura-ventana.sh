#!/bin/sh
# Renders the ready main window to a PNG so it can be looked at.
# Usage: tools/captura-ventana.sh BUILD_DIR [OUTPUT.png]
set -eu
build=${1:?build directory}
salida=${2:-ventana-lista.png}
case $salida in /*) ;; *) salida=$(pwd)/$salida ;; esac
ninja -C "$build" frm_actualiza_prueba >/dev/null
QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 ZEFI_CAPTURA="$salida" \
  "$build/bin/frm_actualiza_prueba" --gtest_filter=Ventana.ImagenDeLaVentanaLista >/dev/null
echo "$salida"
