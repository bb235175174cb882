#!/usr/bin/env bash
# Runs the whole update against a local tds-standin, as a person would:
# starts the stand-in, prepares a demo installation, opens the window,
# clicks "Iniciar", answers the closing box and leaves with "Salir".
# Without a display (or with --sin-pantalla) it runs under Xvfb, clicks
# with xdotool and saves screenshots.
#
#   corre-demo.sh --bin BUILD/bin --dir DIR [--sin-pantalla] [--solo-preparar]
#                 [--standin "extra tds-standin options"] [--prepara "extra prepara-demo options"]
#                 [--clave PASSWORD] [--clave-standin PASSWORD]
#                 [--antes-de-abrir "shell command run in DIR before the window opens"]
# Exit status: the program's. Leaves DIR/resultado.txt with what happened.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)

bin= dir= sin_pantalla=0 extra_standin= extra_prepara= antes=
clave='Cl@ve;con=llaves}y ñ'
clave_standin=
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
    *) echo "corre-demo: unknown option $1" >&2; exit 2 ;;
  esac
done
[ -n "$bin" ] && [ -n "$dir" ] || { echo "corre-demo: --bin and --dir are required" >&2; exit 2; }
[ -n "$clave_standin" ] || clave_standin=$clave
rm -rf "$dir"
mkdir -p "$dir/capturas"
dir=$(cd "$dir" && pwd)

pids=()
limpia() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap limpia EXIT

# The stand-in: both databases, the login of the records.
# shellcheck disable=SC2086
"$bin/tds-standin" --port 0 --login "sa:$clave_standin" --database Vudodiziz --database ZEFICT \
  --transcript "$dir/transcripcion.jsonl" $extra_standin > "$dir/standin.out" 2> "$dir/standin.err" &
pids+=($!)
for _ in $(seq 100); do grep -q '^port=' "$dir/standin.out" 2>/dev/null && break; sleep 0.1; done
puerto=$(sed -n 's/^port=//p' "$dir/standin.out" | head -1)
[ -n "$puerto" ] || { echo "corre-demo: tds-standin did not start" >&2; cat "$dir/standin.err" >&2; exit 1; }

# shellcheck disable=SC2086
"$raiz/tools/prepara-demo.sh" --dir "$dir" --bin "$bin" --puerto "$puerto" --clave "$clave" $extra_prepara
# shellcheck disable=SC1091
. "$dir/entorno.sh"
if [ -n "$antes" ]; then (cd "$dir" && eval "$antes"); fi

if ((sin_pantalla)) || [ -z "${DISPLAY:-}" ]; then
  sin_pantalla=1
  for n in $(seq 90 140); do [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break; done
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp > "$dir/xvfb.log" 2>&1 &
  pids+=($!)
  export DISPLAY=":$n"
  for _ in $(seq 100); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
  sleep 0.3
fi

titulo='Actualizacion 2.9.6.1 Correciones a Programas Preaprobados'
(cd "$dir/trabajo" && exec "$bin/ActualizaZEFI2_9_6_1") > "$dir/programa.out" 2>&1 &
programa=$!
pids+=($programa)

vivo() { kill -0 "$programa" 2>/dev/null; }
ventanas() { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; }
captura() { import -window root "$dir/capturas/$1.png" 2>/dev/null || true; }
espera() {  # espera SECONDS CONDITION...
  local limite=$(( $(date +%s) + $1 )); shift
  while (( $(date +%s) < limite )); do "$@" && return 0; sleep 0.2; done
  return 1
}
cuenta_ventanas() { [ "$(ventanas "$1" | wc -l)" -ge "$2" ]; }
termino() { ! vivo; }
# The box has the keyboard focus once it is given it; Enter presses its OK.
pulsa_enter() { xdotool windowfocus --sync "$1" 2>/dev/null || true; xdotool key Return; }
resultado() { echo "$1" >> "$dir/resultado.txt"; }

if ((sin_pantalla == 0)); then
  echo "The window is open: click \"Iniciar\", then \"Salir\"."
  wait "$programa"; estado=$?
else
  # Ready, closed at once, or a box on the way (a missing database).
  espera 60 bash -c "grep -q '\"ZEFICT\"' '$dir/transcripcion.jsonl' 2>/dev/null || ! kill -0 $programa 2>/dev/null || [ -n \"\$(xdotool search --onlyvisible --name ActualizaZEFI2_9_6_1 2>/dev/null)\" ]" || true
  sleep 0.5
  if cuenta_ventanas ActualizaZEFI2_9_6_1 1; then
    resultado "caja-arranque"
    captura caja-arranque
    pulsa_enter "$(ventanas ActualizaZEFI2_9_6_1 | head -1)"
  fi
  if espera 5 termino; then
    resultado "cerrado-al-arrancar"
  else
    espera 20 cuenta_ventanas "$titulo" 1 || true
    principal=$(ventanas "$titulo" | head -1)
    resultado "lista"
    captura lista
    # "Iniciar": frame at 120,1560 twips, button at 3360,120 in it, 1092 x 372.
    xdotool mousemove --window "$principal" 268 124 click 1
    if espera 600 cuenta_ventanas "$titulo" 2; then
      resultado "caja-final"
      captura caja-final
      pulsa_enter "$(ventanas "$titulo" | grep -v "^$principal\$" | head -1)"
      sleep 0.5
      captura terminada
      # "Salir": 4800,120 in the same frame.
      xdotool mousemove --window "$principal" 364 124 click 1
    fi
    espera 20 termino || { resultado "no-termino"; kill "$programa"; }
  fi
  wait "$programa" && estado=0 || estado=$?
fi
resultado "salida=$estado"

echo "Logs:          $dir/c/ZEFI/Actualizacion ZEFI 2.9.6.1/ and $dir/trabajo/"
echo "Transcript:    $dir/transcripcion.jsonl"
echo "Registry file: $dir/zefi.reg"
((sin_pantalla)) && echo "Screenshots:   $dir/capturas/"
exit "$estado"
