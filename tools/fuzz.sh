#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each for SECONDS (default 20).
#
#   tools/fuzz.sh [SECONDS] [TARGET...]
#   tools/fuzz.sh --largo [SECONDS] [TARGET...]
#
# The long mode (default 3600 s a target, one target after the other) is
# for a developer's machine: when a target ends without a finding, what its
# corpus grew is merged back into its seeds with libFuzzer's -merge=1, which
# adds only the inputs that reach code the seeds do not; commit the new
# seeds, so that every later run, here or in CI, starts from there.
#
# Starts from the seeds in tests/fuzz/semillas/<target>/ and keeps what it
# finds in <build>/corpus/<target>/, so a later run goes on from there.
# An input that crashes, hangs (over 10 s) or takes over 512 MB is kept as
# <build>/hallazgos/<target>-*; the script then exits 1. Replay one with
#   <build>/bin/<target> <file>
# The build folder is build-fuzz/ at the top of the tree, or $ZEFI_BUILD_FUZZ.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=${ZEFI_BUILD_FUZZ:-$raiz/build-fuzz}
largo=0
if [[ ${1:-} == --largo ]]; then
  largo=1
  shift
fi
segundos=${1:-$((largo ? 3600 : 20))}
if [[ $# -gt 0 ]]; then shift; fi
if ! [[ $segundos =~ ^[0-9]+$ ]]; then
  echo "uso: $0 [--largo] [SEGUNDOS] [OBJETIVO...]" >&2
  exit 2
fi

todos=(fuzz_parte_por_go fuzz_ejecuta_script fuzz_datos_server fuzz_registro_reg fuzz_rutas fuzz_cifrador)
objetivos=("${@:-${todos[@]}}")

CC=clang CXX=clang++ cmake -S "$raiz" -B "$build" -G Ninja -DZEFI_FUZZ=ON -DZEFI_PRUEBAS=OFF >/dev/null
cmake --build "$build" -j2 --target "${objetivos[@]}"

export LC_ALL=C.UTF-8
# Exact stacks for every allocation and free. The fast unwinder follows
# frame pointers, which Qt's and libsodium's own builds do not keep: past
# their frames it reads stack words as return addresses, so the "same"
# stack differs from run to run and the sanitizer's stack store, which
# never shrinks, gains tens of entries per run (about 1.4 KB per run of
# fuzz_registro_reg, until the 512 MB limit stops it). Costs two to three
# times the CPU per run.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:quarantine_size_mb=64:fast_unwind_on_malloc=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$build/hallazgos"
fallidos=()
for t in "${objetivos[@]}"; do
  corpus="$build/corpus/$t"
  semillas="$raiz/tests/fuzz/semillas/$t"
  mkdir -p "$corpus"
  echo "== $t: ${segundos} s"
  if ! "$build/bin/$t" "$corpus" "$semillas" -max_total_time="$segundos" -rss_limit_mb=512 -timeout=10 \
      -max_len=4096 -print_final_stats=1 -artifact_prefix="$build/hallazgos/$t-" 2>"$build/$t.log"; then
    fallidos+=("$t")
    tail -n 60 "$build/$t.log" >&2
  else
    grep -E '^(stat::number_of_executed_units|stat::new_units_added|Done)' "$build/$t.log" || true
    if ((largo)); then
      antes=$(find "$semillas" -type f | wc -l)
      "$build/bin/$t" -merge=1 "$semillas" "$corpus" -rss_limit_mb=512 -timeout=10 -max_len=4096 \
        2>"$build/$t.merge.log"
      echo "semillas: $antes -> $(find "$semillas" -type f | wc -l)"
    fi
  fi
done

if [[ ${#fallidos[@]} -gt 0 ]]; then
  echo "Fallaron: ${fallidos[*]}; entradas en $build/hallazgos/" >&2
  exit 1
fi
echo "Sin hallazgos."
