#!/usr/bin/env bash
# Every test: installs what is missing; builds the optimized configuration
# (the one the demo runs) and runs the whole suite (unit, host, ODBC against
# the stand-in, window, end-to-end); packs that build as a Debian package,
# installs it and runs the clean end-to-end run with the installed program;
# cross-builds the Windows program and runs its tests under Wine; runs each
# fuzzer briefly; then builds with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the whole suite again there.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
bash "$raiz/tools/instala-dependencias.sh"

echo "== the suite, optimized build"
cmake -S "$raiz" -B "$raiz/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$raiz/build" -j2
ctest --test-dir "$raiz/build" --output-on-failure -j2

echo "== the Debian package: built, installed, run"
bash "$raiz/tools/prueba-paquete.sh" "$raiz/build"

echo "== the Windows program: cross-built, run under Wine"
bash "$raiz/tools/windows.sh" --pruebas --paquete

echo "== fuzzers, briefly"
bash "$raiz/tools/fuzz.sh" "${ZEFI_FUZZ_SEGUNDOS:-15}"

echo "== the suite, under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$raiz" -B "$raiz/build-san" -G Ninja -DZEFI_SANITIZERS=ON -DCMAKE_BUILD_TYPE=Debug > /dev/null
cmake --build "$raiz/build-san" -j2
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=suppressions=$raiz/tests/e2e/lsan.supp \
  ctest --test-dir "$raiz/build-san" --output-on-failure -j2
