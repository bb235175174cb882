#!/usr/bin/env bash
# A clean stop on a signal. SIGINT, SIGTERM and SIGHUP each sent while the
# stand-in holds database two's second batch: that batch finishes, no batch
# after it reaches the server (nor database one's, nor the embedded SQL),
# the date stamp is not stored, the error log gets one line naming the
# signal, the database and that batch, the closing line says the run was
# interrupted, and the status is 128 + the signal's number. A second signal
# cancels the held batch and the program ends at once. Before the run, a
# signal ends the program with its closing line. The window does the same;
# on a terminal the progress line is cleared first.
. "$(dirname "$0")/comun.sh"

guion ScriptAll2_9_6_1_Vudodiziz.sql "UPDATE FONDLABORES SET Marca = 1" GO \
  "UPDATE FONDLABORES SET Marca = 'E2E-LENTO'" GO "UPDATE FONDLABORES SET Marca = 'E2E-NUNCA'" GO
guion ScriptAll2_9_6_1_ZEFICT.sql "UPDATE ACTPRINCIPAL SET Status = 0" GO

# detiene SIGNAL... [-- corre-demo options]: a run held at its second batch,
# each signal sent two seconds apart (a separate stop: copies of one come
# within a second); sets `salida` and `pid`, and `segundos`, from the first
# signal to the end.
detiene() {
  local senales=() s
  while (($#)) && [ "$1" != -- ]; do senales+=("$1"); shift; done
  (($#)) && shift
  retenido "${retencion:-5000}" "$@" || return 1
  local inicio=$(date +%s)
  for s in "${senales[@]}"; do
    kill "-$s" "$pid"
    sleep 2
  done
  espera_fondo
  segundos=$(( $(date +%s) - inicio ))
}

error_log_interrupcion() {  # error_log_interrupcion SIGNAL [CANCELLED]
  printf 'Error en Actualizar. Descripción del error: Se ha producido una interrupción: la actualización se detuvo por %s en la base de datos dos (Vudodiziz). Último lote enviado: el que empieza en la línea 3 de C:\\ScriptAll2_9_6_1_Vudodiziz.sql ("UPDATE FONDLABORES SET Marca = '"'"'E2E-LENTO'"'"'")%s. No se envió ningún lote más, no empezó ningún script incluido y no se guardó la fecha encriptada.' \
    "$1" "${2:+, cancelado por una segunda señal}"
}

# comprueba SIGNAL STATUS [CANCELLED]: what a run stopped by SIGNAL left.
comprueba() {
  local senal=$1 n=$2 cancelado=${3:-} frase
  igual "[$senal] exit status" "$n" "$salida"
  igual "[$senal] one error log entry" 1 "$(lineas_log errLogFileBDAct2_9_6_1 "$carpeta_log")"
  entrada_log "[$senal] it names the signal, the database and the last batch sent" errLogFileBDAct2_9_6_1 \
    "$carpeta_log" "$(error_log_interrupcion "$senal" "$cancelado")"
  frase="la actualización se interrumpió por $senal${cancelado:+ y se canceló el lote en curso}: no se envió ningún lote más ni se guardó la fecha encriptada, vea el log de errores"
  igual "[$senal] the closing line" \
    "ActualizaZEFI2_9_6_1: $frase (salida $n). Logs escritos: \"$(realpath "$(archivos_log errLogFileBDAct2_9_6_1 "$carpeta_log")")\"." \
    "$(linea_desenlace)"
  igual "[$senal] batches: the first, the held one, nothing after" \
    "Vudodiziz|-|UPDATE FONDLABORES SET Marca = 1 [CRLF] Vudodiziz|-|UPDATE FONDLABORES SET Marca = 'E2E-LENTO' [CRLF]" \
    "$(lotes_resumidos | tr '\n' ' ' | sed 's/ $//')"
  igual "[$senal] no date stamp" 0 "$(iconv -f UTF-16LE -t UTF-8 "$demo/zefi.reg" | grep -c FechaEncript)"
  sin_log "[$senal] no success log" LogFileBDAct2_9_6_1 "$carpeta_log"
  igual "[$senal] the lock let go" "" "$(cat "$demo/zefi.reg.bloqueo")"
}

for senal in INT TERM HUP; do
  echo "--- SIG$senal in the middle of a batch"
  detiene "$senal" && comprueba "SIG$senal" $((128 + $(kill -l "$senal")))
  igual "[SIG$senal] the held batch was let finish" 0 "$(grep -c '"evento":"atencion"' "$demo/transcripcion.jsonl")"
done

echo "--- in JSON, the database the stop came in"
detiene TERM -- --argumentos "--desatendido --formato=json" && comprueba SIGTERM 143
igual "[JSON] database two stopped at its second batch, nothing sent to database one" \
  "base_dos interrumpida archivo 2 / base_uno omitida None 0 / actualizacion interrumpida" \
  "$(python3 -c '
import json, sys
pasos = [json.loads(l) for l in open(sys.argv[1]) if l.startswith("{")]
print(" / ".join(" ".join(str(x) for x in [p["nombre"], p["resultado"]] + ([p["origen"], p["lotes"]] if "lotes" in p else []))
                 for p in pasos if p["tipo"] == "paso" and p["nombre"] not in ("bloqueo", "arranque")))' "$demo/programa.out")"

echo "--- a second signal cancels the batch in progress"
retencion=60000 detiene TERM TERM
comprueba SIGTERM 143 cancelado
igual "the stand-in got the cancel" 1 "$(grep -c '"evento":"atencion"' "$demo/transcripcion.jsonl")"
if ((segundos < 20)); then bien "it ended at once ($segundos s), not after the 60 s hold"; else
  falla "it ended at once" "expected: well under the 60 s hold" "found:    $segundos s"; fi

echo "--- before the run: the login is held"
corre_fondo --sin-display --argumentos --desatendido --standin "--hold-login 20000"
if espera_evento login 90; then
  kill -TERM "$(proceso_programa)"
  espera_fondo
  igual "exit status" 143 "$salida"
  igual "the closing line" \
    "ActualizaZEFI2_9_6_1: se interrumpió por SIGTERM antes de empezar la actualización, no se actualizó nada (salida 143). No se escribió ningún log." \
    "$(linea_desenlace)"
  igual "batches" "" "$(lotes)"
else
  falla "the start-up reaches the login" "$(tail -n 20 "$carpeta/corre-demo.out")"
  espera_fondo
fi

echo "--- the window, unattended"
detiene TERM -- --sin-clics && comprueba SIGTERM 143

echo "--- on a terminal"
detiene INT -- --terminal
igual "exit status" 130 "$salida"
# The progress line is blanked out and the closing line starts at the margin.
igual "the progress line is cleared before the closing line" limpia \
  "$(perl -0777 -ne 'print /\r +\rActualizaZEFI2_9_6_1: la actualización se interrumpió por SIGINT/ ? "limpia" : "abierta"' "$demo/programa.out")"
igual "the closing line ends the output" 1 \
  "$(tr '\r' '\n' < "$demo/programa.out" | grep -v '^$' | tail -n 1 | grep -c '^ActualizaZEFI2_9_6_1: la actualización se interrumpió por SIGINT: .* (salida 130)\. Logs escritos: ')"
termina
