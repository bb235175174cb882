#!/usr/bin/env bash
# Benchmarks, measured in one run on this machine and printed as figures:
#  1. the tool's script runner against FreeTDS's bsqldb on the same
#     20,000-batch script through the same tds-standin (wall time ratio,
#     pair by pair; goal: at most 1.05);
#  2. peak resident memory while the runner applies a 200 MB script
#     (generated here, not kept; goal: under 64 MB), with CR LF and with
#     LF line ends only;
#  3. time from launch to the ready window against the stand-in (Xvfb);
#  4. the whole program with its window on the 20,000-batch script, from
#     the click on "Iniciar" to the outcome box, against the runner alone:
#     the progress step's cost per batch.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
pares=${BANCO_PARES:-5}
bash "$raiz/tools/instala-dependencias.sh"
cmake -S "$raiz" -B "$raiz/build-banco" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEFI_PRUEBAS=OFF > /dev/null
cmake --build "$raiz/build-banco" -j2 --target ActualizaZEFI2_9_6_1 tds-standin zefi-cifra banco-script > /dev/null
bin="$raiz/build-banco/bin"
dir="$raiz/build-banco/banco"
rm -rf "$dir"; mkdir -p "$dir"

clave='banco-clave'
"$bin/tds-standin" --port 0 --login "sa:$clave" --database Vudodiziz --database ZEFICT > "$dir/standin.out" 2>&1 &
standin=$!
trap 'kill $standin 2>/dev/null || true' EXIT
for _ in $(seq 100); do grep -q '^port=' "$dir/standin.out" && break; sleep 0.1; done
puerto=$(sed -n 's/^port=//p' "$dir/standin.out" | head -1)
"$raiz/tools/prepara-demo.sh" --dir "$dir" --bin "$bin" --puerto "$puerto" --clave "$clave" --sin-scripts
# shellcheck disable=SC1091
. "$dir/entorno.sh"
servidor=$(hostname | cut -d. -f1)

# 20,000 batches of one short statement each.
awk 'BEGIN { for (i = 1; i <= 20000; i++) printf "UPDATE ACTPRINCIPAL SET Status = %d WHERE CODIGO = %d\r\nGO\r\n", i % 2, i }' > "$dir/c/banco.sql"

ahora() { date +%s.%N; }
# Seconds that a command takes, its output dropped.
cronometra() { local t0; t0=$(ahora); "$@" > /dev/null 2>&1; echo "$(ahora) - $t0" | bc -l; }
herramienta() { (cd "$dir/trabajo" && "$bin/banco-script" 'C:\banco.sql'); }
referencia() { bsqldb -S "$servidor" -U sa -P "$clave" -D Vudodiziz -i "$dir/c/banco.sql" -o /dev/null; }
echo "== script runner vs bsqldb, 20,000 batches, $pares pairs"
# The side that runs second meets a warmer stand-in and page cache: odd
# pairs start with the runner, even pairs with bsqldb.
ratios=()
for i in $(seq "$pares"); do
  if ((i % 2)); then
    primero='runner'; th=$(cronometra herramienta); tb=$(cronometra referencia)
  else
    primero='bsqldb'; tb=$(cronometra referencia); th=$(cronometra herramienta)
  fi
  r=$(echo "$th / $tb" | bc -l)
  ratios+=("$r")
  printf 'pair %d (%s first): tool %.3f s, bsqldb %.3f s, ratio %.3f\n' "$i" "$primero" "$th" "$tb" "$r"
done
printf '%s\n' "${ratios[@]}" | sort -n | awk '{ a[NR] = $1 } END { printf "median ratio: %.3f (goal <= 1.05)\n", a[int((NR + 1) / 2)] }'

echo "== peak memory, 200 MB script"
awk 'BEGIN { linea = sprintf("%0980d", 0); for (i = 1; i <= 20000; i++) { for (j = 0; j < 10; j++) printf "-- %s\r\n", linea; printf "SELECT %d\r\nGO\r\n", i } }' > "$dir/c/grande.sql"
ls -l "$dir/c/grande.sql" | awk '{ printf "file: %.0f MB\n", $5 / 1e6 }'
(cd "$dir/trabajo" && "$bin/banco-script" 'C:\grande.sql') | awk -F'[ =]' '{ printf "runner: %s s, peak resident memory %.1f MB (goal < 64 MB)\n", $2, $4 / 1024 }'
rm -f "$dir/c/grande.sql"

echo "== peak memory, 200 MB script with LF line ends only"
awk 'BEGIN { linea = sprintf("%0980d", 0); for (i = 1; i <= 20000; i++) { for (j = 0; j < 10; j++) printf "-- %s\n", linea; printf "SELECT %d\nGO\n", i } }' > "$dir/c/grande-lf.sql"
ls -l "$dir/c/grande-lf.sql" | awk '{ printf "file: %.0f MB\n", $5 / 1e6 }'
(cd "$dir/trabajo" && "$bin/banco-script" 'C:\grande-lf.sql') | awk -F'[ =]' '{ printf "runner: %s s, peak resident memory %.1f MB (goal < 64 MB)\n", $2, $4 / 1024 }'
rm -f "$dir/c/grande-lf.sql"

echo "== launch to ready window"
for n in $(seq 90 140); do [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break; done
Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset > /dev/null 2>&1 &
xvfb=$!
trap 'kill $standin $xvfb 2>/dev/null || true' EXIT
export DISPLAY=":$n"
for _ in $(seq 100); do xdotool getmouselocation > /dev/null 2>&1 && break; sleep 0.1; done
kill $standin; wait $standin 2>/dev/null || true
"$bin/tds-standin" --port "$puerto" --login "sa:$clave" --database Vudodiziz --database ZEFICT --transcript "$dir/t.jsonl" > /dev/null 2>&1 &
standin=$!
sleep 0.3
for i in 1 2 3; do
  : > "$dir/t.jsonl"
  t0=$(ahora)
  (cd "$dir/trabajo" && exec "$bin/ActualizaZEFI2_9_6_1") > /dev/null 2>&1 &
  p=$!
  until grep -qF 'USE [ZEFICT]' "$dir/t.jsonl" 2>/dev/null && xdotool search --onlyvisible --name 'Actualizacion 2.9.6.1' > /dev/null 2>&1; do sleep 0.01; done
  t1=$(ahora)
  kill $p; wait $p 2>/dev/null || true
  printf 'run %d: %.3f s to ready\n' "$i" "$(echo "$t1 - $t0" | bc -l)"
done

# The whole program with its window on the same 20,000 batches, from the
# click on "Iniciar" to the outcome box, against the runner without a window
# on the same stand-in (its time inside EjecutaScript), alternating which
# goes first. The difference over 20,000 is what the progress step (bar and
# event processing after every batch and separator line) costs a batch;
# database one's one-batch file, the date stamp and the box are in it too.
echo "== whole program with its window vs runner, 20,000 batches, $pares pairs"
titulo='Actualizacion 2.9.6.1 Correciones a Programas Preaprobados'
cp "$dir/c/banco.sql" "$dir/c/ScriptAll2_9_6_1_Vudodiziz.sql"
printf 'UPDATE ACTPRINCIPAL SET Status = 0 WHERE CODIGO = 0\r\nGO\r\n' > "$dir/c/ScriptAll2_9_6_1_ZEFICT.sql"
errores="$dir/c/ZEFI/Actualizacion ZEFI 2.9.6.1"
lotes() { local n; n=$(grep -c '"evento":"lote"' "$dir/t.jsonl" 2>/dev/null) || true; echo "${n:-0}"; }
ventanas() { xdotool search --onlyvisible --name "$titulo" 2>/dev/null | wc -l; }
# Prints the seconds from the click to the outcome box, or fails.
ventana() {
  : > "$dir/t.jsonl"
  rm -f "$errores"/errLogFile*
  (cd "$dir/trabajo" && exec "$bin/ActualizaZEFI2_9_6_1") > /dev/null 2>&1 &
  local p=$! t0 t1 antes principal limite
  limite=$(($(date +%s) + 60))
  until grep -qF 'USE [ZEFICT]' "$dir/t.jsonl" 2>/dev/null && [ "$(ventanas)" -ge 1 ]; do
    (($(date +%s) < limite)) || { echo "the window did not get ready" >&2; kill $p; return 1; }
    sleep 0.01
  done
  sleep 0.5  # the start-up has ended; let the window settle
  principal=$(xdotool search --onlyvisible --name "$titulo" | head -1)
  antes=$(lotes)
  # "Iniciar" at 268,124 in the window. A click that is lost is repeated,
  # and the time counts from the one that started the run.
  for _ in 1 2 3; do
    t0=$(ahora)
    xdotool mousemove --window "$principal" 268 124 click 1
    limite=$(($(date +%s) + 5))
    while (($(lotes) <= antes)) && (($(date +%s) < limite)); do sleep 0.01; done
    (($(lotes) > antes)) && break
  done
  limite=$(($(date +%s) + 600))
  until [ "$(ventanas)" -ge 2 ]; do
    (($(date +%s) < limite)) || { echo "no outcome box" >&2; kill $p; return 1; }
    sleep 0.01
  done
  t1=$(ahora)
  kill $p; wait $p 2>/dev/null || true
  (($(lotes) > 20000)) || { echo "the run did not apply the 20,000 batches" >&2; return 1; }
  if ls "$errores"/errLogFile* > /dev/null 2>&1; then echo "the run logged an error:" >&2; cat "$errores"/errLogFile* >&2; return 1; fi
  echo "$t1 - $t0" | bc -l
}
# Seconds inside EjecutaScript, as banco-script prints them.
corredor() { herramienta | sed -n 's/^segundos=\([0-9.]*\) .*/\1/p'; }
pasos=()
for i in $(seq "$pares"); do
  if ((i % 2)); then
    primero='window'; tv=$(ventana); tc=$(corredor)
  else
    primero='runner'; tc=$(corredor); tv=$(ventana)
  fi
  paso=$(echo "($tv - $tc) / 20000 * 1000000" | bc -l)
  pasos+=("$paso")
  printf 'pair %d (%s first): window %.3f s, runner %.3f s, progress step %.1f us a batch\n' "$i" "$primero" "$tv" "$tc" "$paso"
done
printf '%s\n' "${pasos[@]}" | sort -n | awk '{ a[NR] = $1 } END { printf "median progress step: %.1f us a batch\n", a[int((NR + 1) / 2)] }'
