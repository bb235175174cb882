#!/usr/bin/env bash
# The tool's main job on this machine: installs what is missing, builds, and
# runs the update against a local SQL Server stand-in. With a display the
# window waits for you; without one (or with --sin-pantalla) it is driven
# under Xvfb and screenshots are saved.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
bash "$raiz/tools/instala-dependencias.sh"
cmake -S "$raiz" -B "$raiz/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$raiz/build" -j2 --target ActualizaZEFI2_9_6_1 tds-standin zefi-cifra
exec bash "$raiz/tools/corre-demo.sh" --bin "$raiz/build/bin" --dir "$raiz/build/demo" "$@"
