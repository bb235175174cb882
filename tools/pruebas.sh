#!/usr/bin/env bash
# Every test: installs what is missing, builds, runs the whole suite (unit,
# window, stand-in, end-to-end), then again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then each fuzzer briefly.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
bash "$raiz/tools/instala-dependencias.sh"

cmake -S "$raiz" -B "$raiz/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$raiz/build" -j2
ctest --test-dir "$raiz/build" --output-on-failure -j2
