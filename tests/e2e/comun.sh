# Shared by the end-to-end scenarios; sourced, not run.
#
#   escenario.sh --bin BUILD/bin --dir FOLDER [--programas DIR] [--windows PREFIX]
#
# FOLDER is the scenario's own folder in the build tree: the demo
# installation goes to FOLDER/demo and stays there with its logs,
# transcript and screenshots after the test. Every check prints what it
# expected and what it found; the scenario fails if any check failed.
# --programas runs the program and zefi-cifra of DIR (an installation)
# against BUILD/bin's stand-in. --windows runs the Windows program of
# --programas (a Windows build's bin folder) under Wine in PREFIX.
set -uo pipefail
export LC_ALL=C.UTF-8

raiz=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
bin= carpeta= prefijo=
while (($#)); do
  case "$1" in
    --bin) bin=$2; shift 2 ;;
    --dir) carpeta=$2; shift 2 ;;
    --programas) programas=$2; shift 2 ;;
    --windows) prefijo=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[ -n "$bin" ] && [ -n "$carpeta" ] || { echo "--bin and --dir are required" >&2; exit 2; }
programas=${programas:-$bin}
rm -rf "$carpeta"
mkdir -p "$carpeta"
carpeta=$(cd "$carpeta" && pwd)
demo=$carpeta/demo
# A test prefix's regsvr32 recorder keeps its calls beside itself, in the
# system folders: no scenario starts with an earlier one's.
[ -z "$prefijo" ] || rm -f "$prefijo"/drive_c/windows/{system32,syswow64}/regsvr32-{llamadas,ordenes}.txt

# Characters that a connection string or a log line could mangle or leak.
clave='Cl@ve;con=llaves}y ñ'
fallos=0
hoy_inicio=$(date +%Y%m%d)

# corre [corre-demo options]: the whole run under Xvfb; sets `salida`.
corre() {
  local r=0
  bash "$raiz/tools/corre-demo.sh" --bin "$bin" --programas "$programas" --dir "$demo" --sin-pantalla --espera 120 \
    --clave "$clave" ${prefijo:+--windows "$prefijo"} "$@" > "$carpeta/corre-demo.out" 2>&1 || r=$?
  salida=$r
  echo "Screenshots: $demo/capturas/ ($(cd "$demo/capturas" 2>/dev/null && ls | tr '\n' ' '))"
  echo "Run folder:  $demo"
}

# guion NAME LINE...: a script file of our own, CR LF line ends, copied into
# the drive root of the demo by `--antes-de-abrir "$copia_guiones"`.
guion() {
  local nombre=$1; shift
  mkdir -p "$carpeta/guiones"
  printf '%s\r\n' "$@" > "$carpeta/guiones/$nombre"
}
copia_guiones="cp '$carpeta'/guiones/*.sql c/"

falla() { echo "FAIL: $1"; shift; printf '%s\n' "$@" | sed 's/^/  /'; fallos=$((fallos + 1)); }
bien() { echo "ok:   $1"; }

igual() {  # igual WHAT EXPECTED FOUND
  if [ "$2" == "$3" ]; then bien "$1"; else falla "$1" "expected: $2" "found:    $3"; fi
}

# The steps that corre-demo went through, one word a line.
pasos() { tr '\n' ' ' < "$demo/resultado.txt" | sed 's/ $//'; }

# Log files, by kind and folder, of the day the run began or of today.
carpeta_log="$demo/c/ZEFI/Actualizacion ZEFI 2.9.6.1"
archivos_log() {  # archivos_log BASE_NAME FOLDER
  local d
  for d in "$hoy_inicio" "$(date +%Y%m%d)"; do [ -f "$2/$1-$d.txt" ] && echo "$2/$1-$d.txt"; done | sort -u
}
# The log's text in UTF-8 (it is written in cp1252).
lee_log() {  # lee_log BASE_NAME FOLDER
  local f
  archivos_log "$1" "$2" | while IFS= read -r f; do iconv -f CP1252 -t UTF-8 "$f"; done
}
# Entries only: lines that begin with the date, "|", the time and "|".
lineas_log() {  # lineas_log BASE_NAME FOLDER
  lee_log "$1" "$2" | grep -cE '^[0-9]{1,4}[/.-][0-9]{1,2}[/.-][0-9]{1,4}\|[0-9]{1,2}:[0-9]{2}[^|]*\|' || true
}
# Every line of the log is an entry that begins with its date and time.
una_linea_por_entrada() {  # una_linea_por_entrada WHAT BASE_NAME FOLDER
  igual "$1" "$(lee_log "$2" "$3" | wc -l) lines" "$(lineas_log "$2" "$3") lines"
}
sin_log() {  # sin_log WHAT BASE_NAME FOLDER
  local hallado
  hallado=$(find "$3" -maxdepth 1 -name "$2-*" 2>/dev/null | tr '\n' ' ')
  igual "$1" "" "$hallado"
}
# An entry that begins with the date and time and whose message starts with
# MESSAGE_START (which may span lines, with CR LF between them).
entrada_log() {  # entrada_log WHAT BASE_NAME FOLDER MESSAGE_START
  local texto primera
  texto=$(lee_log "$2" "$3")
  primera=${4%%$'\r'*}
  if M=$primera awk 'match($0, /^[^|]+\|[^|]+\|/) && index(substr($0, RLENGTH + 1), ENVIRON["M"]) == 1 { f = 1 }
                     END { exit !f }' <<< "$texto" && [[ $texto == *"|$4"* ]]; then
    bien "$1"
  else
    falla "$1" "expected an entry: <date>|<time>|$(cat -A <<< "$4" | head -c 400)..." \
      "found: $(cat -A <<< "$texto" | head -c 800)"
  fi
}

# The batches of the transcript as "database|text", without the USE
# statements that move the connection between the two databases and
# --revisar's reads of ACTUALIZACION (lecturas gives those). Texts stay
# JSON-escaped (CR LF reads \u000d\u000a); the error number, if any, follows
# as "|error=N".
lotes() {
  sed -n 's/^{"conexion":[0-9]*,"evento":"lote","baseDatos":"\([^"]*\)","texto":"\(.*\)","error":\([0-9a-z]*\)}$/\1|\3|\2/p' \
    "$demo/transcripcion.jsonl" 2>/dev/null | grep -v -e '^[^|]*|[^|]*|USE \[' -e '^[^|]*|[^|]*|SELECT \* FROM ACTUALIZACION$' |
    sed 's/^\([^|]*\)|null|/\1|-|/'
}
# --revisar's reads of ACTUALIZACION, as "database|error".
lecturas() {
  sed -n 's/^{"conexion":[0-9]*,"evento":"lote","baseDatos":"\([^"]*\)","texto":"SELECT \* FROM ACTUALIZACION","error":\([0-9a-z]*\)}$/\1|\2/p' \
    "$demo/transcripcion.jsonl" 2>/dev/null
}
# The same, each text cut to its first line: " [CRLF]" marks a line end that
# closes the text, " [CRLF ...]" one that more lines follow. The address of
# the update web server, a build setting, reads <SERVIDOR>.
lotes_resumidos() {
  lotes | sed -e 's/\\u000d\\u000a$/ [CRLF]/' -e 's/\\u000d\\u000a.*/ [CRLF ...]/' \
              -e "s|'[a-z]*://[^/']*/joomla/|'<SERVIDOR>/joomla/|"
}
# The full text of the batch at that place (from 1) in lotes, JSON-escaped.
texto_lote() { lotes | sed -n "${1}p" | cut -d'|' -f3-; }
cuenta() { grep -oF -- "$1" <<< "$2" | wc -l; }  # cuenta NEEDLE TEXT
lista_igual() {  # lista_igual WHAT EXPECTED_LINES FOUND_LINES
  if [ "$2" == "$3" ]; then
    bien "$1"
  else
    falla "$1" "expected:" "$(sed 's/^/  /' <<< "$2" | cut -c1-220)" "found:" "$(sed 's/^/  /' <<< "$3" | cut -c1-220)" \
      "difference (< expected, > found):" "$(diff <(echo "$2" | cut -c1-220) <(echo "$3" | cut -c1-220) | head -20)"
  fi
}

# The demo installation's entries, files with their checksum, leaving out
# what the harness itself writes while the program runs. Run in the demo
# folder: `--antes-de-abrir "$foto > foto-antes.txt"` keeps it before the
# program starts; sin_cambios compares it with the end.
# For the Windows program c is a link to the prefix's drive C:, of which the
# system's folder and the root's files count.
foto='{ find . \( -path ./capturas -o -name "programa.*" -o -name "standin.*" -o -name transcripcion.jsonl -o -name resultado.txt -o -name "xvfb.*" -o -name "foto-*" \) -prune -o \( -type f -exec md5sum {} + \) -o -print; find c/ZEFI/ -exec ls -ld --time-style=+%s {} +; find c/ -maxdepth 1 -type f -exec md5sum {} +; } 2>/dev/null | sort'
sin_cambios() {  # sin_cambios WHAT
  lista_igual "$1" "$(cat "$demo/foto-antes.txt" 2>&1)" "$(cd "$demo" && eval "$foto")"
}
# The Windows program writes redirected output in the OEM code page: 437
# in Wine's C locale, 850 in a Spanish one, which agree on the Spanish
# letters.
pagina_salida_windows=CP850
# What the program wrote on standard output, in UTF-8 without CRs.
salida_programa() {
  if [ -n "$prefijo" ]; then iconv -f $pagina_salida_windows -t UTF-8 "$demo/programa.out" | tr -d '\r'; else cat "$demo/programa.out"; fi
}
# The stand-in's transcript: every event at all.
eventos() { grep -c '"evento"' "$demo/transcripcion.jsonl" 2>/dev/null || true; }

# Box texts that an unattended start put into its outcome line, as
# salida_y_linea expects them: 'Mensaje: "…". ' (empty: none).
mensajes_linea=
# Why the start-up stopped, when the line tells it (another computer):
# before the logs, in place of "No se escribió ningún log." when there are none.
motivo_linea=
# 1: the program opened no window (an unattended start without a display).
sin_ventana=0

# salida_y_linea STATUS [BASE_NAME FOLDER]...: the exit status, and the one
# line on the program's standard error that says how it ended, the
# components that could not be created ($creaciones, "" by default) and
# names, as host paths with links resolved, exactly these log files
# (archivos_log), in this order. The Windows program names Windows paths,
# in the OEM code page.
salida_y_linea() {
  local n=$1 frase logs= f
  shift
  igual "exit status" "$n" "$salida"
  case $n in
    0) frase='la actualización terminó sin errores' ;;
    1) frase='la actualización terminó con errores, vea el log de errores' ;;
    2) frase='la ventana se cerró antes de quedar lista, no se actualizó nada'
       ((sin_ventana)) && frase='el arranque se detuvo antes de quedar listo, no se actualizó nada' ;;
    3) frase='se salió sin iniciar la actualización, no se actualizó nada' ;;
  esac
  while (($# >= 2)); do
    while IFS= read -r f; do
      f=$(realpath "$f")
      [ -z "$prefijo" ] || f=$(WINEPREFIX=$prefijo winepath -w "$f" 2>/dev/null)
      logs+="${logs:+, }\"$f\""
    done < <(archivos_log "$1" "$2")
    shift 2
  done
  if [ -n "$logs" ]; then
    logs="${motivo_linea:+$motivo_linea }Logs escritos: $logs."
  else
    logs=${motivo_linea:-No se escribió ningún log.}
  fi
  igual "the outcome line on standard error" "ActualizaZEFI2_9_6_1: $frase (salida $n). $mensajes_linea${creaciones:+$creaciones }$logs" \
    "$(linea_desenlace)"
}
linea_desenlace() {
  if [ -n "$prefijo" ]; then
    iconv -f $pagina_salida_windows -t UTF-8 "$demo/programa.err" 2>/dev/null | grep -a '^ActualizaZEFI2_9_6_1: ' | tr -d '\r'
  else
    grep -a '^ActualizaZEFI2_9_6_1: ' "$demo/programa.err" 2>/dev/null
  fi
}

# The value of "FechaEncript" in the registry file (the prefix's registry
# for the Windows program), deciphered.
fecha_sellada() {
  if [ -n "$prefijo" ]; then
    WINEPREFIX=$prefijo WINEDEBUG=-all wine reg query 'HKLM\Software\ZEFI' /v FechaEncript /reg:32 2>/dev/null |
      tr -d '\r' | sed -n 's/^ *FechaEncript *REG_SZ *//p' |
      "$raiz/testbed/componentes_prueba/cifra-prueba.sh" descifra "$(cat "$programas/../claves/fecha.clave")" 2>&1
    return
  fi
  iconv -f UTF-16LE -t UTF-8 "$demo/zefi.reg" | tr -d '\r' | sed -n 's/^"FechaEncript"="\(.*\)"$/\1/p' |
    "$programas/zefi-cifra" descifra fecha 2>&1
}
sello_de_hoy() {
  local f
  f=$(fecha_sellada)
  if [ "$f" == "$(date -d "$hoy_inicio" +%d/%m/%Y)" ] || [ "$f" == "$(date +%d/%m/%Y)" ]; then
    bien "FechaEncript deciphers to today's date ($f)"
  else
    falla "FechaEncript deciphers to today's date" "expected: $(date +%d/%m/%Y)" "found:    $f"
  fi
}

# The password, in every encoding it could be written in, in no file of the
# run: logs, transcript, the program's output, the registry file.
sin_clave() {
  local forma patron hallado=() f extra=()
  # The Windows program's drive C: and registry are the prefix's.
  [ -z "$prefijo" ] || extra=("$demo/c/ZEFI/" "$prefijo/system.reg" "$prefijo/user.reg")
  for forma in UTF-8 CP1252 UTF-16LE UTF-16BE; do
    # As \xHH escapes, so that the NUL bytes of UTF-16 survive the shell.
    patron=$(printf '%s' "$clave" | iconv -f UTF-8 -t "$forma" | od -An -v -tx1 | tr -s ' \n' ' ' | sed 's/^ //; s/ $//; s/\([0-9a-f][0-9a-f]\)/\\x\1/g; s/ //g')
    while IFS= read -r f; do hallado+=("$f ($forma)"); done < <(LC_ALL=C grep -rlaP -- "$patron" "$carpeta" "${extra[@]}" 2>/dev/null)
  done
  # The ASCII head as well, which a JSON or URL escape of the rest would keep.
  while IFS= read -r f; do hallado+=("$f (ASCII head)"); done < <(LC_ALL=C grep -rlaF -- "${clave%% *}" "$carpeta" "${extra[@]}" 2>/dev/null)
  local n
  n=$(find "$carpeta" -type f | wc -l)
  if ((${#hallado[@]} == 0)) && ((n > 0)); then
    bien "the password is in none of the $n files of the run"
  else
    falla "the password is in none of the files of the run" "expected: no file" "found:    ${hallado[*]:-no files at all}"
  fi
}

# corre_fondo [corre-demo options]: as corre, but in the background; `fondo`
# is corre-demo's process. espera_fondo waits for it and sets `salida`.
corre_fondo() {
  # Nothing of an earlier run may be taken for this one's.
  rm -rf "$demo"
  bash "$raiz/tools/corre-demo.sh" --bin "$bin" --programas "$programas" --dir "$demo" --sin-pantalla --espera 120 \
    --clave "$clave" ${prefijo:+--windows "$prefijo"} "$@" > "$carpeta/corre-demo.out" 2>&1 &
  fondo=$!
}
espera_fondo() {
  local r=0
  wait "$fondo" || r=$?
  salida=$r
}
# espera_evento EVENT [SECONDS]: until the stand-in's transcript holds an
# event of that kind ("retenido": a batch is being held; "login"); fails
# when the time is up or the run in the background has ended.
espera_evento() {
  local limite=$(( $(date +%s) + ${2:-60} ))
  until grep -q "\"evento\":\"$1\"" "$demo/transcripcion.jsonl" 2>/dev/null; do
    (( $(date +%s) < limite )) && kill -0 "$fondo" 2>/dev/null || return 1
    sleep 0.1
  done
}
# envoltorio NAME COMMAND: a folder whose ActualizaZEFI2_9_6_1 runs the real
# program ("$programa" "$@") through COMMAND, for corre-demo's --programas.
envoltorio() {
  local d=$carpeta/$1
  mkdir -p "$d"
  ln -sf "$programas/zefi-cifra" "$d/zefi-cifra"
  printf '#!/usr/bin/env bash\nprograma=%q\n%s\n' "$programas/ActualizaZEFI2_9_6_1" "$2" > "$d/ActualizaZEFI2_9_6_1"
  chmod +x "$d/ActualizaZEFI2_9_6_1"
  echo "$d"
}
# retenido MS [corre-demo options]: an unattended run in the background,
# held MS milliseconds at the batch marked E2E-LENTO of its scripts (see
# guion); sets `pid`, or fails.
retenido() {
  local ms=$1
  shift
  corre_fondo --sin-display --argumentos --desatendido --standin "--hold E2E-LENTO=$ms" \
    --antes-de-abrir "$copia_guiones" "$@"
  if ! espera_evento retenido 90; then
    falla "the run reaches its held batch" "$(tail -n 20 "$carpeta/corre-demo.out")"
    espera_fondo
    return 1
  fi
  pid=$(proceso_programa)
}

# The running program's process number, as its lock file beside the
# registry file gives it.
proceso_programa() {
  local limite=$(( $(date +%s) + 30 ))
  until [ -s "$demo/zefi.reg.bloqueo" ] || (( $(date +%s) >= limite )); do sleep 0.1; done
  tr -d '\n' < "$demo/zefi.reg.bloqueo" 2>/dev/null
}

termina() {
  echo "Artifacts:   $carpeta"
  if ((fallos)); then
    local f
    for f in "$carpeta/corre-demo.out" "$demo/programa.out" "$demo/programa.err" "$demo/standin.err"; do
      [ -s "$f" ] && { echo "--- end of $f"; tail -n 15 "$f"; }
    done
    echo "$fallos check(s) failed"
    exit 1
  fi
  echo "all checks passed"
  exit 0
}
