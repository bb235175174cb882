#!/usr/bin/env bash
# One run per installation at a time. While an unattended run holds a batch
# at the stand-in, a second start of the same installation does nothing at
# all (no registration batch, no login, no batch, no log line) and exits 75
# with one line that names the first run's process; so does one that reaches
# the registry file through a link, and one in the window, which first shows
# the line in a box. --revisar reports the run in progress as a failed check
# and predicts the start's 75; no later check is reached.
# The first run then ends as it would have alone.
. "$(dirname "$0")/comun.sh"

guion ScriptAll2_9_6_1_Vudodiziz.sql "UPDATE FONDLABORES SET Marca = 1" GO \
  "UPDATE FONDLABORES SET Marca = 'E2E-LENTO'" GO "UPDATE FONDLABORES SET Marca = 3" GO
guion ScriptAll2_9_6_1_ZEFICT.sql "UPDATE ACTPRINCIPAL SET Status = 0" GO
corre_fondo --sin-display --argumentos --desatendido --standin "--hold E2E-LENTO=45000" \
  --antes-de-abrir "$copia_guiones"
if ! espera_evento retenido 90; then
  falla "the first run reaches its held batch" "$(tail -n 20 "$carpeta/corre-demo.out")"
  termina
fi
pid=$(proceso_programa)
igual "the lock file beside the registry file names the running program" "ActualizaZEFI2_9_6_1" \
  "$(basename "$(readlink "/proc/$pid/exe" 2>/dev/null)")"
# The first run's registration batch has run and gone.
for _ in $(seq 100); do [ -e "$demo/c/RegDLL.bat" ] || break; sleep 0.1; done

# What a second start could change: logins and batches at the server, log
# files anywhere in the installation, the registration recorder's copy.
estado_instalacion() {
  grep -c '"evento":"login"' "$demo/transcripcion.jsonl"
  grep -c '"evento":"lote"' "$demo/transcripcion.jsonl"
  (cd "$demo" && find . -name '*LogFileBDAct*' -exec md5sum {} + | sort)
  stat -c '%n %Y %s' "$demo/RegDLL-ejecutado.bat" 2>&1
  ls "$demo/c"
}
antes=$(estado_instalacion)
linea_75="ActualizaZEFI2_9_6_1: otra corrida de la actualización está en curso en esta instalación (proceso $pid), no se hizo nada (salida 75). No se escribió ningún log."

# segunda NAME [NAME=VALUE]... -- [options]: a start of the demo's
# installation while the first run works, with the demo's settings and
# these; its standard output and error go to FOLDER/NAME.out and .err.
segunda() {
  local nombre=$1; shift
  local extra=()
  while (($#)) && [ "$1" != -- ]; do extra+=("$1"); shift; done
  shift
  (
    . "$demo/entorno.sh"
    for e in "${extra[@]}"; do export "${e?}"; done
    cd "$demo/trabajo" && exec "$programas/ActualizaZEFI2_9_6_1" "$@"
  ) > "$carpeta/$nombre.out" 2> "$carpeta/$nombre.err"
}

echo "--- a second unattended start"
estado=0
( unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM; segunda desatendida -- --desatendido ) || estado=$?
igual "exit status" 75 "$estado"
igual "standard error: one line, the first run's process" "$linea_75" "$(cat "$carpeta/desatendida.err")"
igual "standard output" "" "$(cat "$carpeta/desatendida.out")"
lista_igual "nothing done: no login, no batch, no log, no registration batch" "$antes" "$(estado_instalacion)"

echo "--- through a link to the registry file, from another folder"
mkdir -p "$carpeta/otra"
ln -sfn "$demo/zefi.reg" "$carpeta/otra/enlace.reg"
estado=0
( unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM; segunda enlace "ZEFI_REGISTRO=$carpeta/otra/enlace.reg" -- --desatendido ) ||
  estado=$?
igual "exit status" 75 "$estado"
igual "standard error" "$linea_75" "$(cat "$carpeta/enlace.err")"
igual "no lock file beside the link" "" "$(ls "$carpeta/otra" | grep bloqueo)"
lista_igual "nothing done" "$antes" "$(estado_instalacion)"

echo "--- --revisar"
estado=0
( unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM; segunda revisar -- --revisar ) || estado=$?
igual "exit status: a start's, another run holds the lock" 75 "$estado"
igual "the run in progress, first, as a failed check" \
  "[FALLA  ] Otra corrida: la actualización ya está en curso en esta instalación (bloqueo $(realpath "$demo/zefi.reg.bloqueo"), proceso $pid); un arranque ahora terminaría sin hacer nada (salida 75)." \
  "$(head -n 1 "$carpeta/revisar.out")"
igual "the later checks are not reached" "" "$(sed '1d;$d' "$carpeta/revisar.out" | grep -v '^\[no llega\] ')"
igual "the closing line names it" 1 \
  "$(tail -n 1 "$carpeta/revisar.out" | grep -c "^ActualizaZEFI2_9_6_1 --revisar: la actualización no empezaría (otra corrida está en curso, proceso $pid")"
# It logged in and looked both databases up, as it always does.
antes=$(estado_instalacion)

echo "--- the window"
n=
for _ in $(seq 20); do
  n=$((100 + RANDOM % 900))
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
done
Xvfb ":$n" -noreset -screen 0 1024x768x24 -nolisten tcp > "$carpeta/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do DISPLAY=":$n" xdotool getmouselocation > /dev/null 2>&1 && break; sleep 0.1; done
( unset WAYLAND_DISPLAY QT_QPA_PLATFORM; DISPLAY=":$n" segunda ventana -- ) &
ventana=$!
caja=
for _ in $(seq 300); do
  caja=$(DISPLAY=":$n" xdotool search --onlyvisible --name '^ActualizaZEFI2_9_6_1$' 2>/dev/null | head -1)
  [ -n "$caja" ] || ! kill -0 "$ventana" 2>/dev/null && break
  sleep 0.1
done
if [ -n "$caja" ]; then
  bien "a box titled ActualizaZEFI2_9_6_1 is shown"
  sleep 0.3
  DISPLAY=":$n" import -window root "$carpeta/caja-ocupada.png" 2> /dev/null || true
  for _ in 1 2 3 4 5; do
    DISPLAY=":$n" xdotool windowfocus --sync "$caja" 2> /dev/null || true
    DISPLAY=":$n" xdotool key Return 2> /dev/null || true
    for _ in $(seq 20); do kill -0 "$ventana" 2> /dev/null || break; sleep 0.1; done
    kill -0 "$ventana" 2> /dev/null || break
  done
else
  falla "a box titled ActualizaZEFI2_9_6_1 is shown" "no such window"
fi
estado=0
wait "$ventana" || estado=$?
igual "exit status" 75 "$estado"
# Qt may say something of its own there.
igual "standard error: the same line" "$linea_75" "$(grep -a '^ActualizaZEFI2_9_6_1' "$carpeta/ventana.err")"
igual "no main window was ever mapped" "" \
  "$(DISPLAY=":$n" xdotool search --name 'Actualizacion 2.9.6.1' 2>/dev/null)"
kill "$xvfb" 2> /dev/null; wait "$xvfb" 2> /dev/null
lista_igual "nothing done" "$antes" "$(estado_instalacion)"

echo "--- the first run goes on to its end"
# Its held batch is answered when the stand-in lets it go.
espera_fondo
mensajes_linea='Mensaje: "Se actualizó la base de datos". '
salida_y_linea 0 LogFileBDAct2_9_6_1 "$carpeta_log"
igual "each batch once: database two's three, database one's" "Vudodiziz:3 ZEFICT:1" \
  "$(lotes | cut -d'|' -f1 | uniq -c | awk '{ printf "%s%s:%s", sep, $2, $1; sep = " " }')"
igual "one login for the run, one for --revisar" 2 "$(grep -c '"evento":"login"' "$demo/transcripcion.jsonl")"
sello_de_hoy
igual "the lock file stays, without a process number" "" "$(cat "$demo/zefi.reg.bloqueo")"
termina
