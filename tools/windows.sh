#!/usr/bin/env bash
# Cross-builds the Windows program into build-windows/ with MinGW-w64 and the
# static Qt of tools/qt-windows.sh (built once into its cache), and with
# --pruebas runs its tests under Wine: the components' layer against the
# test COM servers, and the program end to end against the stand-in of the
# Linux build in build/ (which must be built). With --paquete it also makes
# the download to hand over, build-windows/ActualizaZEFI2_9_6_1-2.9.6.1-windows-x86.zip:
# the program, LEAME.txt and SHA256SUMS, the same bytes from the same sources.
#
#   windows.sh [--pruebas] [--paquete]
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
pruebas=0
paquete=0
for opcion in "$@"; do
  case $opcion in
    --pruebas) pruebas=1 ;;
    --paquete) paquete=1 ;;
    *) echo "uso: $0 [--pruebas] [--paquete]" >&2; exit 2 ;;
  esac
done

qt=$(bash "$raiz/tools/qt-windows.sh" | tail -1)
lanzador=()
if command -v ccache >/dev/null; then
  lanzador=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$raiz" -B "$raiz/build-windows" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release "${lanzador[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" -DQT_HOST_PATH=/usr \
  -DZEFI_BIN_LINUX="$raiz/build/bin" > /dev/null
cmake --build "$raiz/build-windows" -j2
programa=$raiz/build-windows/bin/ActualizaZEFI2_9_6_1.exe
echo "Windows program: $programa"
if ((pruebas)); then
  # The program and its test components are 32-bit: Wine runs them where
  # the kernel runs 32-bit x86 code, or through qemu-user where
  # tools/instala-dependencias.sh registered it.
  if ! bash "$raiz/tools/ejecuta-i386.sh"; then
    echo "windows.sh: 32-bit x86 programs do not run here, so neither do the Windows tests;" \
      "tools/instala-dependencias.sh sets up qemu-user for them." >&2
    exit 1
  fi
  ctest --test-dir "$raiz/build-windows" --output-on-failure
fi

# The download: the program, LEAME.txt and SHA256SUMS with fixed dates,
# modes and order, so that the same sources give the same bytes.
empaqueta() {  # empaqueta ZIP
  local zip=$1 dentro=$raiz/build-windows/paquete
  rm -rf "$dentro" "$zip"
  mkdir -p "$dentro"
  # strip writes the time into the program's header unless told one.
  local fecha=1381190400 # 2013-10-08 00:00 UTC
  SOURCE_DATE_EPOCH=$fecha i686-w64-mingw32-strip -o "$dentro/ActualizaZEFI2_9_6_1.exe" "$programa"
  # For Notepad: CR LF line ends.
  sed 's/$/\r/' "$raiz/packaging/windows/LEAME.txt" > "$dentro/LEAME.txt"
  (cd "$dentro" && sha256sum ActualizaZEFI2_9_6_1.exe LEAME.txt > SHA256SUMS)
  chmod 644 "$dentro"/*
  touch -d "@$fecha" "$dentro"/*
  (cd "$dentro" && TZ=UTC zip -X -D -q -9 "$zip" ActualizaZEFI2_9_6_1.exe LEAME.txt SHA256SUMS)
}
if ((paquete)); then
  zip=$raiz/build-windows/ActualizaZEFI2_9_6_1-2.9.6.1-windows-x86.zip
  empaqueta "$zip"
  echo "Package: $zip"
  sha256sum "$zip"
  if ((pruebas)); then
    # Made again, a second later, it must be the same bytes.
    sleep 1
    empaqueta "$zip.otra"
    if cmp -s "$zip" "$zip.otra"; then
      echo "ok:   the download is the same bytes when made again"
      rm -f "$zip.otra"
    else
      echo "FAIL: the download differs when made again: $zip, $zip.otra" >&2
      exit 1
    fi
  fi
fi
