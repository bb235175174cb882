#!/usr/bin/env bash
# Cross-builds the Windows program into build-windows/ with MinGW-w64 and the
# static Qt of tools/qt-windows.sh (built once into its cache), and with
# --pruebas runs its tests under Wine: the components' layer against the
# test COM servers, and the program end to end against the stand-in of the
# Linux build in build/ (which must be built).
#
#   windows.sh [--pruebas]
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
pruebas=0
[ "${1:-}" != --pruebas ] || pruebas=1

qt=$(bash "$raiz/tools/qt-windows.sh" | tail -1)
lanzador=()
if command -v ccache >/dev/null; then
  lanzador=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$raiz" -B "$raiz/build-windows" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release "${lanzador[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" -DQT_HOST_PATH=/usr \
  -DZEFI_BIN_LINUX="$raiz/build/bin" > /dev/null
cmake --build "$raiz/build-windows" -j2
echo "Windows program: $raiz/build-windows/bin/ActualizaZEFI2_9_6_1.exe"
if ((pruebas)); then
  ctest --test-dir "$raiz/build-windows" --output-on-failure
fi
