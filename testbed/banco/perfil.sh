#!/usr/bin/env bash
# Counts the instructions that the script runner (banco-script), the
# thinnest ODBC client (banco-odbc) and FreeTDS's bsqldb execute on the same
# scripts through the same tds-standin, under
# callgrind: repeatable on a loaded machine, where times are not. For each
# side it prints the start-up (a one-batch script) and the cost of a batch
# (the difference between two sizes, divided by the batches between them),
# then the runner's cost of a batch split by the library it is spent in.
#
#   testbed/banco/perfil.sh [BIN]     (BIN: a build's bin folder, default build-banco/bin)
set -euo pipefail
raiz=$(cd "$(dirname "$0")/../.." && pwd)
bin=${1:-$raiz/build-banco/bin}
bin=$(cd "$bin" && pwd)
chico=${PERFIL_CHICO:-2000}
grande=${PERFIL_GRANDE:-20000}
dir=$(mktemp -d)
trap 'kill $standin 2>/dev/null || true; rm -rf "$dir"' EXIT

clave='perfil-clave'
"$bin/tds-standin" --port 0 --login "sa:$clave" --database Vudodiziz --database ZEFICT > "$dir/standin.out" 2>&1 &
standin=$!
for _ in $(seq 100); do grep -q '^port=' "$dir/standin.out" && break; sleep 0.1; done
puerto=$(sed -n 's/^port=//p' "$dir/standin.out" | head -1)
"$raiz/tools/prepara-demo.sh" --dir "$dir" --bin "$bin" --puerto "$puerto" --clave "$clave" --sin-scripts > /dev/null
# shellcheck disable=SC1091
. "$dir/entorno.sh"
servidor=$(hostname | cut -d. -f1)

script() { awk -v n="$1" 'BEGIN { for (i = 1; i <= n; i++) printf "UPDATE ACTPRINCIPAL SET Status = %d WHERE CODIGO = %d\r\nGO\r\n", i % 2, i }'; }
for n in 1 "$chico" "$grande"; do script "$n" > "$dir/c/s$n.sql"; done

# Instructions of one run under callgrind; the profile stays in $dir/$2.
cuenta() {
  local salida=$1; shift
  valgrind --tool=callgrind --callgrind-out-file="$dir/$salida" "$@" > /dev/null 2> "$dir/$salida.err" || true
  sed -n 's/^summary: //p; s/^totals: //p' "$dir/$salida" | head -1
}
runner() { (cd "$dir/trabajo" && cuenta "$1" "$bin/banco-script" "C:\\s$2.sql"); }
export BANCO_CADENA="DRIVER={FreeTDS};SERVERNAME={$servidor};UID={sa};PWD={$clave};"
cliente() { cuenta "$1" "$bin/banco-odbc" "$dir/c/s$2.sql" Vudodiziz; }
bsqldb_() { cuenta "$1" bsqldb -S "$servidor" -U sa -P "$clave" -D Vudodiziz -i "$dir/c/s$2.sql" -o /dev/null; }

declare -A ir
for lado in runner cliente bsqldb_; do
  for n in 1 "$chico" "$grande"; do ir[$lado$n]=$("$lado" "$lado$n.out" "$n"); done
done
por_lote() { echo "(${ir[$1$grande]} - ${ir[$1$chico]}) / ($grande - $chico)" | bc -l; }
printf 'start-up and one batch: runner %d, bsqldb %d instructions (ratio %.2f)\n' \
  "${ir[runner1]}" "${ir[bsqldb_1]}" "$(echo "${ir[runner1]} / ${ir[bsqldb_1]}" | bc -l)"
rl=$(por_lote runner); bl=$(por_lote bsqldb_); cl=$(por_lote cliente)
printf 'a batch: runner %.0f, bsqldb %.0f instructions (ratio %.3f)\n' "$rl" "$bl" "$(echo "$rl / $bl" | bc -l)"
printf 'a batch: runner %.0f, thinnest ODBC client %.0f instructions (ratio %.3f)\n' "$rl" "$cl" "$(echo "$rl / $cl" | bc -l)"

# Self cost by library, per batch, from the two runs' difference.
por_objeto() {
  callgrind_annotate --inclusive=no --threshold=100 "$dir/$1" 2> /dev/null |
    awk '/^ *[0-9,]+ .*\[.*\]$/ { n = $1; gsub(",", "", n); o = $NF; gsub(/[\[\]]/, "", o); sub(/.*\//, "", o); s[o] += n }
         END { for (o in s) print o, s[o] }'
}
for lado in runner cliente bsqldb_; do
  echo "-- $lado, instructions a batch by library"
  join -a1 -e0 -o 0,1.2,2.2 <(por_objeto "$lado$grande.out" | sort) <(por_objeto "$lado$chico.out" | sort) |
    awk -v d="$((grande - chico))" '{ v = ($2 - $3) / d; if (v >= 20) printf "  %-36s %8.0f\n", $1, v }' | sort -k2 -nr
done
if [ -n "${PERFIL_GUARDA:-}" ]; then cp "$dir"/*.out "$PERFIL_GUARDA"/; fi
