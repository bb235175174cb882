#!/usr/bin/env bash
# Runs the whole update against a local tds-standin, as a person would:
# starts the stand-in, prepares a demo installation, opens the window,
# clicks "Iniciar", answers the closing box and leaves with "Salir".
# Without a display (or with --sin-pantalla) it runs under Xvfb, clicks
# with xdotool and saves screenshots.
#
#   corre-demo.sh --bin BUILD/bin --dir DIR [--sin-pantalla]
#                 [--standin "extra tds-standin options"] [--prepara "extra prepara-demo options"]
#                 [--clave PASSWORD] [--clave-standin PASSWORD]
#                 [--antes-de-abrir "shell command run in DIR before the window opens"]
#                 [--entorno NAME=VALUE]... [--espera SECONDS] [--programas DIR]
#                 [--clic-al-arrancar] [--sin-iniciar] [--windows PREFIX]
#                 [--argumentos "program options"] [--sin-clics] [--sin-display] [--terminal]
#                 [--usuario NAME] [--senal-con-caja-final SIGNAL]
# --entorno sets a variable for the program after entorno.sh is read (an
# exported variable that entorno.sh does not set reaches it as well).
# --espera bounds the wait for the closing box (default 600).
# --programas takes ActualizaZEFI2_9_6_1 and zefi-cifra from DIR, an installed
# copy such as /usr/bin, instead of BUILD/bin; tds-standin stays BUILD/bin's.
# --clic-al-arrancar: once the window is up but before the database check
# has seen both databases, a screenshot of the window (arrancando) and a
# click on "Iniciar", which the window must not act on.
# --sin-iniciar: once ready, leave through "Salir" without running.
# --senal-con-caja-final SIGNAL: once the closing box is up, the program is
# sent SIGNAL (INT, TERM, HUP) instead of the box being closed; then it is
# waited for.
# --windows PREFIX: the Windows program of --programas (a Windows build's
# bin folder) under Wine, in that prefix (see prepara-demo.sh).
# --argumentos: options for the program, split at blanks.
# --sin-clics: nothing is clicked; the program is waited for (--espera)
# until it ends on its own, as an unattended or check-only start does.
# --sin-display: as --sin-clics, with no display at all (no Xvfb; DISPLAY,
# WAYLAND_DISPLAY and QT_QPA_PLATFORM unset for the program, unless --entorno
# sets them).
# --terminal: the program's standard output and error are a terminal (a
# pseudo-terminal of script(1)); what it wrote there, line ends as the
# terminal gives them, goes to DIR/programa.out, and DIR/programa.err stays
# empty. Not for the Windows program.
# --usuario NAME (root only): the demo installation is given to that user
# and group before --antes-de-abrir runs (which still runs as root), and the
# program runs as that user, without supplementary groups: an administrator
# without root's rights over the installation.
# Exit status: the program's. Its standard error goes to DIR/programa.err,
# its standard output to DIR/programa.out. Leaves DIR/resultado.txt with
# what happened, one word a line: clic-al-arrancar, lista-antes-del-clic,
# caja-arranque, cerrado-al-arrancar, lista, salir-sin-iniciar, caja-final,
# no-termino, sin-caja-final, salida=N.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)

bin= dir= sin_pantalla=0 sin_clics=0 sin_display=0 terminal=0 argumentos=() extra_standin= extra_prepara= antes= espera_corrida=600 clic_al_arrancar=0 sin_iniciar=0 prefijo= usuario= senal_caja=
clave='Cl@ve;con=llaves}y ñ'
clave_standin=
entorno_extra=()
while (($#)); do
  case "$1" in
    --bin) bin=$(cd "$2" && pwd); shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    --sin-pantalla) sin_pantalla=1; shift ;;
    --standin) extra_standin=$2; shift 2 ;;
    --prepara) extra_prepara=$2; shift 2 ;;
    --clave) clave=$2; shift 2 ;;
    --clave-standin) clave_standin=$2; shift 2 ;;
    --antes-de-abrir) antes=$2; shift 2 ;;
    --entorno) [[ $2 == [A-Za-z_]*=* ]] || { echo "corre-demo: --entorno needs NAME=VALUE" >&2; exit 2; }
               entorno_extra+=("$2"); shift 2 ;;
    --espera) espera_corrida=$2; shift 2 ;;
    --clic-al-arrancar) clic_al_arrancar=1; shift ;;
    --sin-iniciar) sin_iniciar=1; shift ;;
    --senal-con-caja-final) senal_caja=$2; shift 2 ;;
    --programas) programas=$(cd "$2" && pwd); shift 2 ;;
    --windows) prefijo=$2; shift 2 ;;
    --argumentos) read -ra argumentos <<< "$2"; shift 2 ;;
    --sin-clics) sin_clics=1; shift ;;
    --sin-display) sin_display=1 sin_clics=1; shift ;;
    --terminal) terminal=1; shift ;;
    --usuario) usuario=$2; shift 2 ;;
    *) echo "corre-demo: unknown option $1" >&2; exit 2 ;;
  esac
done
[ -n "$bin" ] && [ -n "$dir" ] || { echo "corre-demo: --bin and --dir are required" >&2; exit 2; }
[ -n "$clave_standin" ] || clave_standin=$clave
programas=${programas:-$bin}
rm -rf "$dir"
mkdir -p "$dir/capturas"
dir=$(cd "$dir" && pwd)

pids=()
limpia() {
  local p
  # Wine's desktop process holds a connection to Xvfb: the prefix's server
  # goes first, or its programs complain of a broken X connection.
  if [ -n "$prefijo" ]; then WINEPREFIX=$prefijo wineserver -k 2>/dev/null || true; fi
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap limpia EXIT

# The stand-in: both databases, the login of the records. The password
# goes through its environment, not its command line.
# shellcheck disable=SC2086
TDS_STANDIN_PASSWORD=$clave_standin "$bin/tds-standin" --port 0 --login sa --database Vudodiziz --database ZEFICT \
  --transcript "$dir/transcripcion.jsonl" $extra_standin > "$dir/standin.out" 2> "$dir/standin.err" &
pids+=("$!")
for _ in $(seq 100); do grep -q '^port=' "$dir/standin.out" 2>/dev/null && break; sleep 0.1; done
puerto=$(sed -n 's/^port=//p' "$dir/standin.out" | head -1)
[ -n "$puerto" ] || { echo "corre-demo: tds-standin did not start" >&2; cat "$dir/standin.err" >&2; exit 1; }

# shellcheck disable=SC2086
"$raiz/tools/prepara-demo.sh" --dir "$dir" --bin "$programas" --puerto "$puerto" --clave "$clave" \
  ${prefijo:+--windows "$prefijo"} $extra_prepara
# shellcheck disable=SC1091
. "$dir/entorno.sh"
for e in "${entorno_extra[@]}"; do export "${e?}"; done
como=()
if [ -n "$usuario" ]; then
  grupo=$(id -gn "$usuario")
  chown -R "$usuario:$grupo" "$dir"
  como=(setpriv --reuid="$usuario" --regid="$grupo" --clear-groups --)
fi
if [ -n "$antes" ]; then (cd "$dir" && eval "$antes"); fi
# Wine's desktop process, which picks the display for every window of the
# prefix, starts with the first Wine program; the ones above ran without a
# display, so their Wine server must be gone before the program starts.
if [ -n "$prefijo" ]; then wineserver -w; fi

if ((sin_display)); then
  unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
  # ...but for what --entorno names: a display that no server answers, say.
  for e in "${entorno_extra[@]}"; do export "${e?}"; done
elif ((sin_pantalla)) || [ -z "${DISPLAY:-}" ]; then
  sin_pantalla=1
  # A display of our own, at a random number so that parallel runs seldom
  # meet; one that another server holds makes Xvfb exit, and another number
  # is tried. Xvfb writes the number to the -displayfd file once it listens.
  # -noreset: a server resets when its last client leaves (an xdotool call
  # here), and drops the connections that arrive meanwhile, the program's too.
  xvfb=
  for _ in $(seq 20); do
    n=$((100 + RANDOM % 900))
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    : > "$dir/xvfb.display"
    Xvfb ":$n" -displayfd 8 -noreset -screen 0 1024x768x24 -nolisten tcp 8> "$dir/xvfb.display" > "$dir/xvfb.log" 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do
      [ -s "$dir/xvfb.display" ] && break
      kill -0 "$xvfb" 2>/dev/null || break
      sleep 0.05
    done
    # A server on its way out may still hold one of the number's sockets.
    [ -s "$dir/xvfb.display" ] && kill -0 "$xvfb" 2>/dev/null && ! grep -q 'already running' "$dir/xvfb.log" && break
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    xvfb=
  done
  [ -n "$xvfb" ] || { echo "corre-demo: Xvfb did not start" >&2; cat "$dir/xvfb.log" >&2; exit 1; }
  pids+=("$xvfb")
  export DISPLAY=":$n"
  for _ in $(seq 100); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.05; done
fi

titulo='Actualizacion 2.9.6.1 Correciones a Programas Preaprobados'
if [ -n "$prefijo" ]; then
  (cd "$dir/trabajo" && exec wine "$programas/ActualizaZEFI2_9_6_1.exe" "${argumentos[@]}") > "$dir/programa.out" 2> "$dir/programa.err" &
else
  # A command started with & in a script ignores SIGINT, and would keep
  # ignoring it; the program gets it as from a terminal.
  orden=("${como[@]}" env --default-signal=INT "$programas/ActualizaZEFI2_9_6_1" "${argumentos[@]}")
  if ((terminal)); then
    (cd "$dir/trabajo" && exec script -qfec "$(printf '%q ' "${orden[@]}")" /dev/null) < /dev/null > "$dir/programa.out" 2> "$dir/programa.err" &
  else
    (cd "$dir/trabajo" && exec "${orden[@]}") > "$dir/programa.out" 2> "$dir/programa.err" &
  fi
fi
programa=$!
pids+=("$programa")

vivo() { kill -0 "$programa" 2>/dev/null; }
termino() { ! vivo; }
ventanas() { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; }
cuenta_ventanas() { [ "$(ventanas "$1" | wc -l)" -ge "$2" ]; }
menos_ventanas() { [ "$(ventanas "$1" | wc -l)" -lt "$2" ]; }
captura() { import -window "${2:-root}" "$dir/capturas/$1.png" 2>/dev/null || true; }
# A box just mapped may not be painted yet.
captura_caja() { sleep 0.2; captura "$1"; }
espera() {  # espera SECONDS CONDITION...
  local limite=$(( $(date +%s) + $1 )); shift
  while (( $(date +%s) < limite )); do "$@" && return 0; sleep 0.1; done
  "$@"
}
lotes() { awk '/"evento":"lote"/ { n++ } END { print n + 0 }' "$dir/transcripcion.jsonl" 2>/dev/null || echo 0; }
mas_lotes_que() { [ "$(lotes)" -gt "$1" ] || termino; }
# The database check has looked both databases up without an error (the
# stand-in writes a batch down before it answers it).
bases_vistas() {
  awk '/"evento":"lote"/ { n++; if (n <= 2 && $0 !~ /"error":null}$/) mal = 1 }
       END { exit !(n >= 2 && !mal) }' "$dir/transcripcion.jsonl" 2>/dev/null
}
caja_arranque() { cuenta_ventanas ActualizaZEFI2_9_6_1 1; }
arranque_resuelto() { termino || caja_arranque || { bases_vistas && cuenta_ventanas "$titulo" 1; }; }
# Enter presses the OK of the box that has the keyboard focus; repeated until
# the box has gone, as a key can be lost while the box is still mapping.
cierra_caja() {  # cierra_caja TITLE COUNT_WITH_THE_BOX
  local caja
  for _ in 1 2 3 4 5; do
    caja=$(ventanas "$1" | grep -vx "${principal:-ninguna}" | tail -1)
    [ -n "$caja" ] || return 0
    xdotool windowfocus --sync "$caja" 2>/dev/null || true
    xdotool key Return 2>/dev/null || true
    espera 2 menos_ventanas "$1" "$2" && return 0
    termino && return 0
  done
  return 1
}
resultado() { echo "$1" >> "$dir/resultado.txt"; }

if ((sin_clics)); then
  espera "$espera_corrida" termino || { resultado "no-termino"; captura no-termino; kill "$programa" 2>/dev/null || true; }
  wait "$programa" && estado=0 || estado=$?
elif ((sin_pantalla == 0)); then
  echo "The window is open: click \"Iniciar\", then \"Salir\"."
  wait "$programa" && estado=0 || estado=$?
else
  if ((clic_al_arrancar)); then
    espera 30 cuenta_ventanas "$titulo" 1 || true
    # Time to paint; the start-up is still held at the server.
    sleep 0.5
    if vivo && ! bases_vistas && cuenta_ventanas "$titulo" 1; then
      principal=$(ventanas "$titulo" | head -1)
      captura arrancando "$principal"
      xdotool mousemove --window "$principal" 268 124 click 1 2>/dev/null || true
      resultado "clic-al-arrancar"
    else
      resultado "lista-antes-del-clic"
    fi
  fi
  # Ready (both databases seen and the window up), closed at once, or a box
  # on the way (a missing database).
  espera 60 arranque_resuelto || true
  if caja_arranque; then
    resultado "caja-arranque"
    captura_caja caja-arranque
    cierra_caja ActualizaZEFI2_9_6_1 1 || resultado "caja-sin-cerrar"
    espera 20 termino || true
  fi
  if termino; then
    resultado "cerrado-al-arrancar"
  elif bases_vistas && cuenta_ventanas "$titulo" 1; then
    principal=$(ventanas "$titulo" | head -1)
    resultado "lista"
    captura lista
    if ((sin_iniciar)); then
      # Long enough for a click that the window wrongly kept to start a run.
      sleep 1
      captura lista-sin-iniciar
      resultado "salir-sin-iniciar"
      for _ in 1 2 3; do
        xdotool mousemove --window "$principal" 364 124 click 1 2>/dev/null || true
        espera 5 termino && break
      done
    else
      # "Iniciar": frame at 120,1560 twips, button at 3360,120 in it, 1092 x 372.
      # A click that arrives while the check still runs is dropped (the window
      # takes no input before it is ready); one that is lost is repeated (a
      # second click never starts a second run).
      antes_del_clic=$(lotes)
      for _ in 1 2 3; do
        xdotool mousemove --window "$principal" 268 124 click 1
        espera 5 mas_lotes_que "$antes_del_clic" && break
      done
      if espera "$espera_corrida" cuenta_ventanas "$titulo" 2; then
        resultado "caja-final"
        captura_caja caja-final
        if [ -n "$senal_caja" ]; then
          kill "-$senal_caja" "$programa" 2>/dev/null || true
          resultado "senal-con-caja-final"
          espera 20 termino || true
        fi
        termino || cierra_caja "$titulo" 2 || resultado "caja-sin-cerrar"
        captura terminada
        # "Salir": 4800,120 in the same frame.
        for _ in 1 2 3; do
          xdotool mousemove --window "$principal" 364 124 click 1 2>/dev/null || true
          espera 5 termino && break
        done
      else
        resultado "sin-caja-final"
        captura sin-caja-final
      fi
    fi
  else
    # Neither ready nor gone: leave through "Salir" if it is there.
    resultado "sin-lista"
    captura sin-lista
    principal=$(ventanas "$titulo" | head -1)
    [ -z "$principal" ] || xdotool mousemove --window "$principal" 364 124 click 1 2>/dev/null || true
  fi
  espera 10 termino || { resultado "no-termino"; kill "$programa" 2>/dev/null || true; }
  wait "$programa" && estado=0 || estado=$?
fi
resultado "salida=$estado"

grep -a '^ActualizaZEFI2_9_6_1: ' "$dir/programa.err" 2>/dev/null || true
echo "Logs:          $dir/c/ZEFI/Actualizacion ZEFI 2.9.6.1/ and $dir/trabajo/"
echo "Transcript:    $dir/transcripcion.jsonl"
echo "Registry file: $dir/zefi.reg"
if ((sin_pantalla)); then echo "Screenshots:   $dir/capturas/"; fi
exit "$estado"
