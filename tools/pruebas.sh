#!/usr/bin/env bash
# Every test: installs what is missing, builds, runs the whole suite (unit,
# window, stand-in, ODBC, end-to-end), then the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, then each fuzzer briefly.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
bash "$raiz/tools/instala-dependencias.sh"

echo "== sanitizers: AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S "$raiz" -B "$raiz/build-san" -G Ninja -DZEFI_SANITIZERS=ON -DCMAKE_BUILD_TYPE=Debug > /dev/null
cmake --build "$raiz/build-san" -j2
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$raiz/build-san" --output-on-failure -j2

echo "== fuzzers, briefly"
bash "$raiz/tools/fuzz.sh" "${ZEFI_FUZZ_SEGUNDOS:-15}"

echo "== the suite"
cmake -S "$raiz" -B "$raiz/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$raiz/build" -j2
ctest --test-dir "$raiz/build" --output-on-failure -j2
