#!/usr/bin/env bash
# Every test: installs what is missing; builds the optimized configuration
# (the one the demo runs) and runs the whole suite (unit, host, ODBC against
# the stand-in, window, end-to-end); packs that build as a Debian package,
# installs it and runs the clean end-to-end run with the installed program;
# runs each fuzzer briefly; cross-builds the Windows program and runs its
# tests under Wine; then runs the whole suite again built with
# AddressSanitizer and UndefinedBehaviorSanitizer.
#
# The two long builds that no test waits for at first, Qt for the Windows
# program (about half an hour of both cores when it is not cached) and the
# sanitizer build, run in the background at the lowest priority from the
# start: they take the cores whenever the tests in front wait (on a window,
# the stand-in, a fuzzer's single thread), and the tests in front keep
# theirs. Each background build's output goes to its log, shown when it
# fails.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
bash "$raiz/tools/instala-dependencias.sh"

registros=$raiz/build-registros
mkdir -p "$registros"
inicio=$SECONDS
marca() { echo "== [$(((SECONDS - inicio) / 60)) min] $*"; }

# In the background, one after the other: Qt for Windows, then the
# sanitizer build. Each leaves its status in a file.
rm -f "$registros"/*.estado
set -m  # its own process group, so that an early stop takes all of it
(
  r=0
  nice -n 19 bash "$raiz/tools/qt-windows.sh" > "$registros/qt-windows.log" 2>&1 || r=$?
  echo "$r" > "$registros/qt-windows.estado"
  r=0
  {
    cmake -S "$raiz" -B "$raiz/build-san" -G Ninja -DZEFI_SANITIZERS=ON -DCMAKE_BUILD_TYPE=Debug > /dev/null &&
      nice -n 19 cmake --build "$raiz/build-san" -j2
  } > "$registros/build-san.log" 2>&1 || r=$?
  echo "$r" > "$registros/build-san.estado"
) &
fondo=$!
set +m
trap 'kill -- -$fondo 2>/dev/null || kill $fondo 2>/dev/null || true' EXIT

# espera_fondo NAME: waits for a background build; stops with its log's end
# when it failed.
espera_fondo() {
  while [ ! -f "$registros/$1.estado" ]; do
    kill -0 "$fondo" 2>/dev/null || { echo "the background builds ended before $1" >&2; exit 1; }
    sleep 5
  done
  local r
  r=$(cat "$registros/$1.estado")
  if [ "$r" != 0 ]; then
    echo "FAIL: $1 (status $r); the end of $registros/$1.log:" >&2
    tail -40 "$registros/$1.log" >&2
    exit 1
  fi
}

marca "the suite, optimized build"
cmake -S "$raiz" -B "$raiz/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$raiz/build" -j2
ctest --test-dir "$raiz/build" --output-on-failure -j2

marca "the Debian package: built, installed, run"
bash "$raiz/tools/prueba-paquete.sh" "$raiz/build"

marca "fuzzers, briefly"
bash "$raiz/tools/fuzz.sh" "${ZEFI_FUZZ_SEGUNDOS:-15}"

marca "the Windows program: cross-built, run under Wine (waiting for its Qt)"
espera_fondo qt-windows
bash "$raiz/tools/windows.sh" --pruebas --paquete

marca "the suite, under AddressSanitizer and UndefinedBehaviorSanitizer (waiting for its build)"
espera_fondo build-san
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=suppressions=$raiz/tests/e2e/lsan.supp \
  ctest --test-dir "$raiz/build-san" --output-on-failure -j2
marca "all passed"
