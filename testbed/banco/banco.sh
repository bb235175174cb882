#!/usr/bin/env bash
# Benchmarks, measured in one run on this machine and printed as figures,
# each ratio beside its goal; pairs alternate which side goes first:
#  1. the tool's script runner (banco-script) against FreeTDS's bsqldb on
#     the same scripts of 2,000, 20,000 and 200,000 batches through the
#     same tds-standin: wall time and CPU time, pair by pair (goal: median at
#     most 1.05 at 2,000, start-up included, and 1.00 above); a one-batch
#     script shows the start-up alone;
#  1a. the runner against the thinnest client of the same driver stack
#     (banco-odbc: unixODBC + FreeTDS, SQLExecDirect and nothing else) at
#     20,000 and 200,000 batches, pair by pair (goal: median at most 1.05),
#     and what a batch costs each;
#  1b. the start-up split by layer: an empty process, Qt Core, an ODBC
#     login without and with Qt, the runner's own work, bsqldb;
#  2. peak resident memory while the runner applies a 200 MB script
#     (generated here, not kept; goal: under 64 MB), with CR LF and with
#     LF line ends only;
#  2a. one large batch (10 and 100 MB by default, BANCO_GRANDES, in MB),
#     succeeding and failing, through the runner, the thinnest client and
#     bsqldb: each one's peak resident memory (goal: runner / thinnest
#     client at most 1.25 succeeding, 1.50 failing, its whole batch in the
#     error log) and the failing batch's time against bsqldb's (goal 1.50);
#  3. time from launch to the ready window against the stand-in (Xvfb), as
#     the program itself stamps it (ZEFI_BANCO_MARCAS, from the launcher's
#     clock just before exec), phase by phase (goal: median at most 0.100 s);
#  4. the whole program with its window on the 20,000-batch script, from
#     the click on "Iniciar" to the outcome box as the program itself times
#     it (ZEFI_BANCO_MARCAS), against the runner alone (goal: at most 1.10).
# BANCO_PARES (default 5) sets the pairs; BANCO_LANZAMIENTOS (default 12) the
# launches to the ready window; BANCO_SUELO the batch counts against the
# thinnest client; BANCO_ARRANQUES (default 12) the
# measures (of five runs) of each start-up probe; BANCO_LOTES the batch counts;
# BANCO_SECCIONES the sections to run (default all: lotes suelo capas memoria
# lote_grande lanzamiento ventana); BANCO_VUELTAS_GRANDE (default 3) the runs
# of each large batch; BANCO_BIN an existing build's bin folder (with the programs built below,
# configured with -DZEFI_BANCO=ON, which the sections that the program times need),
# instead of building build-banco.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/../.." && pwd)
pares=${BANCO_PARES:-5}
arranques=${BANCO_ARRANQUES:-12}
if [ -n "${BANCO_BIN:-}" ]; then
  # An existing build's bin folder (it must hold the programs below).
  bin=$(cd "$BANCO_BIN" && pwd)
else
  bash "$raiz/tools/instala-dependencias.sh"
  cmake -S "$raiz" -B "$raiz/build-banco" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEFI_PRUEBAS=OFF \
    -DZEFI_BANCO=ON > /dev/null
  cmake --build "$raiz/build-banco" -j2 --target ActualizaZEFI2_9_6_1 tds-standin zefi-cifra banco-script \
    banco-conecta banco-arranque banco-odbc > /dev/null
  bin="$raiz/build-banco/bin"
fi
secciones=" ${BANCO_SECCIONES:-lotes suelo capas memoria lote_grande lanzamiento ventana} "
pide() { [[ $secciones == *" $1 "* ]]; }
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

# Scripts of one short statement a batch.
script() { awk -v n="$1" 'BEGIN { for (i = 1; i <= n; i++) printf "UPDATE ACTPRINCIPAL SET Status = %d WHERE CODIGO = %d\r\nGO\r\n", i % 2, i }'; }
tamanos=${BANCO_LOTES:-1 2000 20000 200000}
for n in $tamanos 20000; do [ -e "$dir/c/s$n.sql" ] || script "$n" > "$dir/c/s$n.sql"; done
cp "$dir/c/s20000.sql" "$dir/c/banco.sql"

ahora() { date +%s.%N; }
# "wall user+system" seconds of a command, its output dropped.
cronometra() {
  local TIMEFORMAT='%R %U %S' t
  t=$( { time "$@" > /dev/null 2>&1; } 2>&1 )
  awk '{ printf "%s %.3f\n", $1, $2 + $3 }' <<< "$t"
}
# The runner works in the tool's folder. The shell goes there once, so that
# neither side of a pair pays for a subshell the other does not.
cd "$dir/trabajo"
herramienta() { "$bin/banco-script" "C:\\s$1.sql"; }
referencia() { bsqldb -S "$servidor" -U sa -P "$clave" -D Vudodiziz -i "$dir/c/s$1.sql" -o /dev/null; }
cociente() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f", (b > 0 ? a / b : 0) }'; }
mediana() { sort -n | awk '{ a[NR] = $1 } END { printf "%.3f", a[int((NR + 1) / 2)] }'; }
if pide lotes; then
for n in $tamanos; do
  case $n in 1) meta='start-up only, no goal' ;; 2000) meta='goal <= 1.05' ;; *) meta='goal <= 1.00' ;; esac
  echo "== script runner vs bsqldb, $n batches, $pares pairs"
  # The side that runs second meets a warmer stand-in and page cache: odd
  # pairs start with the runner, even pairs with bsqldb.
  rp=(); rc=()
  for i in $(seq "$pares"); do
    if ((i % 2)); then
      primero='runner'; read -r th ch < <(cronometra herramienta "$n"); read -r tb cb < <(cronometra referencia "$n")
    else
      primero='bsqldb'; read -r tb cb < <(cronometra referencia "$n"); read -r th ch < <(cronometra herramienta "$n")
    fi
    rp+=("$(cociente "$th" "$tb")")
    rc+=("$(cociente "$ch" "$cb")")
    printf 'pair %d (%s first): runner %.3f s (CPU %.3f), bsqldb %.3f s (CPU %.3f); ratio %.3f wall, %.3f CPU\n' \
      "$i" "$primero" "$th" "$ch" "$tb" "$cb" "${rp[-1]}" "${rc[-1]}"
  done
  printf 'median ratio at %d batches: %s wall, %s CPU (%s)\n' "$n" "$(printf '%s\n' "${rp[@]}" | mediana)" \
    "$(printf '%s\n' "${rc[@]}" | mediana)" "$meta"
done
fi

export BANCO_CADENA="DRIVER={FreeTDS};SERVERNAME={$servidor};UID={sa};PWD={$clave};"
if pide suelo; then
# The floor of a batch: the same scripts through the thinnest client of the
# same driver stack, on the same database. The difference between the two
# sizes, over the batches between them, is what a batch costs each side,
# without the start-up.
suelo() { "$bin/banco-odbc" "$dir/c/s$1.sql" Vudodiziz; }
suelos=${BANCO_SUELO:-20000 200000}
for n in $suelos; do [ -e "$dir/c/s$n.sql" ] || script "$n" > "$dir/c/s$n.sql"; done
todos_p=(); todos_c=()
declare -A med_h med_s med_hc med_sc
for n in $suelos; do
  echo "== script runner vs the thinnest ODBC client, $n batches, $pares pairs"
  rp=(); rc=(); th_=(); ts_=(); ch_=(); cs_=()
  for i in $(seq "$pares"); do
    if ((i % 2)); then
      primero='runner'; read -r th ch < <(cronometra herramienta "$n"); read -r ts cs < <(cronometra suelo "$n")
    else
      primero='client'; read -r ts cs < <(cronometra suelo "$n"); read -r th ch < <(cronometra herramienta "$n")
    fi
    rp+=("$(cociente "$th" "$ts")"); rc+=("$(cociente "$ch" "$cs")")
    th_+=("$th"); ts_+=("$ts"); ch_+=("$ch"); cs_+=("$cs")
    printf 'pair %d (%s first): runner %.3f s (CPU %.3f), client %.3f s (CPU %.3f); ratio %.3f wall, %.3f CPU\n' \
      "$i" "$primero" "$th" "$ch" "$ts" "$cs" "${rp[-1]}" "${rc[-1]}"
  done
  todos_p+=("${rp[@]}"); todos_c+=("${rc[@]}")
  med_h[$n]=$(printf '%s\n' "${th_[@]}" | mediana); med_s[$n]=$(printf '%s\n' "${ts_[@]}" | mediana)
  med_hc[$n]=$(printf '%s\n' "${ch_[@]}" | mediana); med_sc[$n]=$(printf '%s\n' "${cs_[@]}" | mediana)
  printf 'median ratio at %d batches: %s wall, %s CPU\n' "$n" "$(printf '%s\n' "${rp[@]}" | mediana)" \
    "$(printf '%s\n' "${rc[@]}" | mediana)"
done
printf 'median ratio runner / thinnest ODBC client: %s wall, %s CPU (goal <= 1.05)\n' \
  "$(printf '%s\n' "${todos_p[@]}" | mediana)" "$(printf '%s\n' "${todos_c[@]}" | mediana)"
chico=$(tr ' ' '\n' <<< "$suelos" | grep . | sort -n | head -1)
grande=$(tr ' ' '\n' <<< "$suelos" | grep . | sort -n | tail -1)
if [ "$chico" != "$grande" ]; then
  por_lote() {  # por_lote WHAT RUNNER_BIG RUNNER_SMALL CLIENT_BIG CLIENT_SMALL
    awk -v q="$1" -v a="$2" -v b="$3" -v c="$4" -v d="$5" -v n="$((grande - chico))" 'BEGIN {
      printf "a batch (%s), from the medians at both sizes: runner %.1f us, thinnest client %.1f us (ratio %.3f)\n",
        q, (a - b) / n * 1e6, (c - d) / n * 1e6, (c - d > 0 ? (a - b) / (c - d) : 0) }'
  }
  por_lote wall "${med_h[$grande]}" "${med_h[$chico]}" "${med_s[$grande]}" "${med_s[$chico]}"
  por_lote CPU "${med_hc[$grande]}" "${med_hc[$chico]}" "${med_sc[$grande]}" "${med_sc[$chico]}"
fi
fi

if pide capas; then
# Where the start-up goes: each layer under the runner on its own, the same
# login without and with Qt Core, then the runner and bsqldb on one batch.
# Rounds rotate the order; medians of wall and CPU time.
echo "== start-up, $arranques measures of five runs each (medians)"
sondas=(vacio odbc qt qt_odbc runner bsqldb)
sonda() {
  case $1 in
    vacio) "$bin/banco-conecta" ;;
    odbc) "$bin/banco-conecta" conecta ;;
    qt) "$bin/banco-arranque" ;;
    qt_odbc) "$bin/banco-arranque" conecta ;;
    runner) herramienta 1 ;;
    bsqldb) referencia 1 ;;
  esac
}
# Five runs in a row per measure, for a resolution finer than the timer's.
cinco() { for _ in 1 2 3 4 5; do sonda "$1"; done; }
declare -A muros cpus
for i in $(seq "$arranques"); do
  for j in "${!sondas[@]}"; do
    s=${sondas[$(((i + j) % ${#sondas[@]}))]}
    read -r t c < <(cronometra cinco "$s")
    muros[$s]+="$(cociente "$t" 0.005) "; cpus[$s]+="$(cociente "$c" 0.005) "  # ms a run
  done
done
declare -A mt mc
for s in "${sondas[@]}"; do
  mt[$s]=$(tr ' ' '\n' <<< "${muros[$s]}" | grep . | mediana)
  mc[$s]=$(tr ' ' '\n' <<< "${cpus[$s]}" | grep . | mediana)
done
ms() { awk -v a="$1" -v b="${2:-0}" 'BEGIN { printf "%5.1f ms", a - b }'; }
printf '  %-56s wall %s, CPU %s\n' \
  'an empty process (only unixODBC loaded)' "$(ms "${mt[vacio]}")" "$(ms "${mc[vacio]}")" \
  'Qt Core loaded and a QCoreApplication, over that' "$(ms "${mt[qt]}" "${mt[vacio]}")" "$(ms "${mc[qt]}" "${mc[vacio]}")" \
  'an ODBC login (driver loaded), without Qt, over that' "$(ms "${mt[odbc]}" "${mt[vacio]}")" "$(ms "${mc[odbc]}" "${mc[vacio]}")" \
  'the same login with Qt Core, over Qt alone' "$(ms "${mt[qt_odbc]}" "${mt[qt]}")" "$(ms "${mc[qt_odbc]}" "${mc[qt]}")" \
  "the runner's own work, over Qt and the login (1 batch)" "$(ms "${mt[runner]}" "${mt[qt_odbc]}")" "$(ms "${mc[runner]}" "${mc[qt_odbc]}")" \
  'the runner, whole, 1 batch' "$(ms "${mt[runner]}")" "$(ms "${mc[runner]}")" \
  'bsqldb, whole, 1 batch' "$(ms "${mt[bsqldb]}")" "$(ms "${mc[bsqldb]}")"
fi

if pide memoria; then
echo "== peak memory, 200 MB script"
awk 'BEGIN { linea = sprintf("%0980d", 0); for (i = 1; i <= 20000; i++) { for (j = 0; j < 10; j++) printf "-- %s\r\n", linea; printf "SELECT %d\r\nGO\r\n", i } }' > "$dir/c/grande.sql"
stat -c %s "$dir/c/grande.sql" | awk '{ printf "file: %.0f MB\n", $1 / 1e6 }'
(cd "$dir/trabajo" && "$bin/banco-script" 'C:\grande.sql') | awk -F'[ =]' '{ printf "runner: %s s, peak resident memory %.1f MB (goal < 64 MB)\n", $2, $4 / 1024 }'
rm -f "$dir/c/grande.sql"

echo "== peak memory, 200 MB script with LF line ends only"
awk 'BEGIN { linea = sprintf("%0980d", 0); for (i = 1; i <= 20000; i++) { for (j = 0; j < 10; j++) printf "-- %s\n", linea; printf "SELECT %d\nGO\n", i } }' > "$dir/c/grande-lf.sql"
stat -c %s "$dir/c/grande-lf.sql" | awk '{ printf "file: %.0f MB\n", $1 / 1e6 }'
(cd "$dir/trabajo" && "$bin/banco-script" 'C:\grande-lf.sql') | awk -F'[ =]' '{ printf "runner: %s s, peak resident memory %.1f MB (goal < 64 MB)\n", $2, $4 / 1024 }'
rm -f "$dir/c/grande-lf.sql"
fi

if pide lote_grande; then
# One large batch (INSERT lines, no GO: a data script), succeeding and
# failing, through the runner, the thinnest ODBC client and bsqldb: the peak
# resident memory of each (GNU time's), and the time of the failing batch
# against bsqldb's. The failing batch ends with a line that the stand-in
# answers with error 102; the runner then writes the whole batch into its
# error-log line, which is checked for its size. The files are deleted.
grandes=${BANCO_GRANDES:-10 100}
vueltas=${BANCO_VUELTAS_GRANDE:-3}
kill $standin; wait $standin 2>/dev/null || true
"$bin/tds-standin" --port "$puerto" --login "sa:$clave" --database Vudodiziz --database ZEFICT \
  --fail 'FALLA_LOTE_GRANDE=102' > /dev/null 2>&1 &
standin=$!
sleep 0.3
# "peak_KB seconds" of a command, its output dropped.
pico() {
  /usr/bin/time -o "$dir/pico" -f '%M %e' "$@" > /dev/null 2>&1 || true
  tail -1 "$dir/pico"  # after "Command exited with non-zero status" when it failed
}
errlog="$dir/trabajo/errLogFileBDAct2_9_6_1-$(date +%Y%m%d).txt"
ratio_ok=(); ratio_falla=(); ratio_tiempo=()
for mb in $grandes; do
  lineas=$((mb * 1000000 / 125))
  awk -v n="$lineas" 'BEGIN { r = sprintf("%060d", 0)
    for (i = 1; i <= n; i++) printf "INSERT INTO ACTPRINCIPAL (CODIGO, Texto) VALUES (%9d, '"'"'%s'"'"')\r\n", i, r }' \
    > "$dir/c/lote-grande.sql"
  for modo in ok falla; do
    if [ $modo = falla ]; then printf 'SELECT FALLA_LOTE_GRANDE\r\n' >> "$dir/c/lote-grande.sql"; fi
    bytes=$(stat -c %s "$dir/c/lote-grande.sql")
    echo "== one batch of $((bytes / 1000000)) MB, $([ $modo = ok ] && echo succeeding || echo failing), $vueltas runs (peak resident memory)"
    for i in $(seq "$vueltas"); do
      rm -f "$errlog"
      # The order rotates, for the times.
      for j in 0 1 2; do
        case $(((i + j) % 3)) in
          0) read -r mh th < <(pico "$bin/banco-script" 'C:\lote-grande.sql') ;;
          1) read -r ms ts < <(pico "$bin/banco-odbc" "$dir/c/lote-grande.sql" Vudodiziz) ;;
          2) read -r mb_ tb < <(pico bsqldb -S "$servidor" -U sa -P "$clave" -D Vudodiziz -i "$dir/c/lote-grande.sql" -o /dev/null) ;;
        esac
      done
      registro=
      if [ $modo = falla ]; then
        largo=$(stat -c %s "$errlog" 2>/dev/null || echo 0)
        ((largo > bytes)) || { echo "the runner's error log holds $largo bytes, not the batch" >&2; exit 1; }
        registro=$(awk -v b="$largo" 'BEGIN { printf ", its error-log line %.1f MB", b / 1e6 }')
        rm -f "$errlog"
      fi
      r=$(cociente "$mh" "$ms")
      if [ $modo = ok ]; then ratio_ok+=("$r"); else ratio_falla+=("$r"); ratio_tiempo+=("$(cociente "$th" "$tb")"); fi
      awk -v i="$i" -v mh="$mh" -v ms="$ms" -v mb="$mb_" -v th="$th" -v ts="$ts" -v tb="$tb" -v r="$r" -v reg="$registro" 'BEGIN {
        printf "run %d: runner %.1f MB (%.2f s), thinnest client %.1f MB (%.2f s), bsqldb %.1f MB (%.2f s); runner / client %.3f%s\n",
          i, mh / 1024, th, ms / 1024, ts, mb / 1024, tb, r, reg }'
    done
  done
  rm -f "$dir/c/lote-grande.sql"
done
printf 'large batch, failing: runner / bsqldb wall time %s (goal <= 1.50)\n' "$(printf '%s\n' "${ratio_tiempo[@]}" | mediana)"
printf 'large batch, succeeding: runner / thinnest ODBC client peak memory %s (goal <= 1.25)\n' \
  "$(printf '%s\n' "${ratio_ok[@]}" | mediana)"
printf 'large batch, failing: runner / thinnest ODBC client peak memory %s (goal <= 1.50)\n' \
  "$(printf '%s\n' "${ratio_falla[@]}" | mediana)"
fi

if pide lanzamiento || pide ventana; then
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
fi
if pide lanzamiento; then

# The program stamps each phase's end itself, counted from the launcher's
# clock taken just before exec (ZEFI_BANCO_LANZADO); the shell only waits
# for the file, so its polling adds nothing to the figure. It waits without
# starting a process (a read with a time-out on a pipe nobody writes, bash's
# own pattern match), so that it takes no core from the launch it measures.
lanzamientos=${BANCO_LANZAMIENTOS:-12}
mkfifo "$dir/quieto"
exec 9<> "$dir/quieto"
# lista FILE: succeeds once FILE holds the program's "fase lista" line.
lista() {
  local l
  [ -e "$1" ] || return 1
  while IFS= read -r l; do [[ $l == 'fase lista '* ]] && return 0; done < "$1"
  return 1
}
echo "== launch to ready window, $lanzamientos launches, as the program stamps it"
fases=(main aplicacion ajustes ventana pintada componentes registro maquina login lista)
declare -A nombres=(
  [main]='exec and the dynamic loader, to main'
  [aplicacion]='QApplication'
  [ajustes]='settings, lock and catalogue'
  [ventana]='window built and shown'
  [pintada]='first paint'
  [componentes]='the two components created'
  [registro]='registration batch: registry read, written, started'
  [maquina]='machine-name check'
  [login]='ODBC login (the driver loaded)'
  [lista]='both database lookups, to ready'
)
declare -A duraciones
listos=()
for i in $(seq "$lanzamientos"); do
  : > "$dir/t.jsonl"
  rm -f "$dir/marcas-arranque"
  (cd "$dir/trabajo" && ZEFI_BANCO_MARCAS="$dir/marcas-arranque" ZEFI_BANCO_LANZADO=$EPOCHREALTIME \
    exec "$bin/ActualizaZEFI2_9_6_1") > /dev/null 2>&1 &
  p=$!
  limite=$((SECONDS + 60))
  until lista "$dir/marcas-arranque"; do
    ((SECONDS < limite)) || { echo "run $i: the window did not get ready" >&2; break; }
    read -rt 0.05 -u 9 || true
  done
  kill $p; wait $p 2>/dev/null || true
  lista "$dir/marcas-arranque" || continue
  anterior=0
  for f in "${fases[@]}"; do
    t=$(sed -n "s/^fase $f segundos=//p" "$dir/marcas-arranque")
    [ -n "$t" ] || continue
    duraciones[$f]+="$(awk -v a="$t" -v b="$anterior" 'BEGIN { printf "%.6f", (a - b) * 1000 }') "
    anterior=$t
  done
  listos+=("$anterior")
  printf 'run %d: %.3f s to ready\n' "$i" "$anterior"
done
echo "phases (median ms of each, from the end of the one before):"
for f in "${fases[@]}"; do
  [ -n "${duraciones[$f]:-}" ] || continue
  printf '  %-54s %6.1f ms\n' "${nombres[$f]}" "$(tr ' ' '\n' <<< "${duraciones[$f]}" | grep . | mediana)"
done
printf 'median launch to ready: %s s (goal <= 0.100)\n' "$(printf '%s\n' "${listos[@]}" | mediana)"
fi

if pide ventana; then
# The whole program with its window on the same 20,000 batches, from the
# click on "Iniciar" to the outcome box, against the runner without a window
# on the same stand-in (its time inside EjecutaScript), alternating which
# goes first. The program times itself (ZEFI_BANCO_MARCAS): nothing polls
# the display or the transcript while it runs, so both sides of a pair see
# the same machine. Database one's one-batch file, the date stamp and the
# box are in the window's time too.
echo "== whole program with its window vs runner, 20,000 batches, $pares pairs"
titulo='Actualizacion 2.9.6.1 Correciones a Programas Preaprobados'
cp "$dir/c/banco.sql" "$dir/c/ScriptAll2_9_6_1_Vudodiziz.sql"
printf 'UPDATE ACTPRINCIPAL SET Status = 0 WHERE CODIGO = 0\r\nGO\r\n' > "$dir/c/ScriptAll2_9_6_1_ZEFICT.sql"
errores="$dir/c/ZEFI/Actualizacion ZEFI 2.9.6.1"
marcas="$dir/marcas"
lotes() { local n; n=$(grep -c '"evento":"lote"' "$dir/t.jsonl" 2>/dev/null) || true; echo "${n:-0}"; }
# Prints the seconds from the click to the outcome box, or fails.
ventana() {
  : > "$dir/t.jsonl"
  rm -f "$errores"/errLogFile* "$marcas"
  (cd "$dir/trabajo" && ZEFI_BANCO_MARCAS="$marcas" exec "$bin/ActualizaZEFI2_9_6_1") > /dev/null 2>&1 &
  local p=$! principal limite
  limite=$(($(date +%s) + 60))
  until grep -qF 'USE [ZEFICT]' "$dir/t.jsonl" 2>/dev/null && principal=$(xdotool search --onlyvisible --name "$titulo" 2>/dev/null | head -1) && [ -n "$principal" ]; do
    (($(date +%s) < limite)) || { echo "the window did not get ready" >&2; kill $p; return 1; }
    sleep 0.01
  done
  sleep 0.5  # the start-up has ended; let the window settle
  # "Iniciar" at 268,124 in the window. A click that is lost is repeated.
  for _ in 1 2 3; do
    xdotool mousemove --window "$principal" 268 124 click 1
    limite=$(($(date +%s) + 5))
    until grep -q '^clic' "$marcas" 2>/dev/null || (($(date +%s) >= limite)); do sleep 0.05; done
    grep -q '^clic' "$marcas" 2>/dev/null && break
  done
  # Only a file test, once every half second, while the run works.
  limite=$(($(date +%s) + 600))
  until grep -q '^caja' "$marcas" 2>/dev/null; do
    (($(date +%s) < limite)) || { echo "no outcome box" >&2; kill $p; return 1; }
    sleep 0.5
  done
  kill $p; wait $p 2>/dev/null || true
  (($(lotes) > 20000)) || { echo "the run did not apply the 20,000 batches" >&2; return 1; }
  if ls "$errores"/errLogFile* > /dev/null 2>&1; then echo "the run logged an error:" >&2; cat "$errores"/errLogFile* >&2; return 1; fi
  sed -n 's/^caja segundos=//p' "$marcas"
}
# Seconds inside EjecutaScript, as banco-script prints them.
corredor() { herramienta 20000 | sed -n 's/^segundos=\([0-9.]*\) .*/\1/p'; }
ratios=()
for i in $(seq "$pares"); do
  if ((i % 2)); then
    primero='window'; tv=$(ventana); tc=$(corredor)
  else
    primero='runner'; tc=$(corredor); tv=$(ventana)
  fi
  ratios+=("$(echo "$tv / $tc" | bc -l)")
  printf 'pair %d (%s first): window %.3f s, runner %.3f s, ratio %.3f (%.1f us a batch more)\n' "$i" "$primero" "$tv" "$tc" \
    "${ratios[-1]}" "$(echo "($tv - $tc) / 20000 * 1000000" | bc -l)"
done
printf 'median ratio window / runner: %s (goal <= 1.10)\n' "$(printf '%s\n' "${ratios[@]}" | mediana)"
fi
