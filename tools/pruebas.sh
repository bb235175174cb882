#!/usr/bin/env bash
# Every test: installs what is missing, runs each fuzzer briefly, then builds
# with AddressSanitizer and UndefinedBehaviorSanitizer and runs the whole
# suite there (unit, host, ODBC against the stand-in, window, end-to-end).
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
bash "$raiz/tools/instala-dependencias.sh"

echo "== fuzzers, briefly"
bash "$raiz/tools/fuzz.sh" "${ZEFI_FUZZ_SEGUNDOS:-15}"

echo "== the suite, under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$raiz" -B "$raiz/build-san" -G Ninja -DZEFI_SANITIZERS=ON -DCMAKE_BUILD_TYPE=Debug > /dev/null
cmake --build "$raiz/build-san" -j2
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$raiz/build-san" --output-on-failure -j2
