#!/usr/bin/env bash
# A stop has a deadline and comes too late to change a recorded update.
# Under `timeout 3` (one SIGTERM, no -k) a batch that the server holds for
# ever is given ZEFI_PLAZO_PARADA, then cancelled: the program writes its
# error line and closing line and ends 143. In the window, a SIGTERM while
# the closing box is up ends the program 0, as the logs say, with the stamp
# stored and a closing line saying that the stop came after the work.
. "$(dirname "$0")/comun.sh"

guion ScriptAll2_9_6_1_Vudodiziz.sql "UPDATE FONDLABORES SET Marca = 1" GO \
  "UPDATE FONDLABORES SET Marca = 'E2E-LENTO'" GO "UPDATE FONDLABORES SET Marca = 'E2E-NUNCA'" GO
guion ScriptAll2_9_6_1_ZEFICT.sql "UPDATE ACTPRINCIPAL SET Status = 0" GO

echo "--- timeout 3, a batch held for ever, a deadline of 2 s"
con_timeout=$(envoltorio con-timeout 'exec timeout 3 "$programa" "$@"')
inicio=$(date +%s)
retenido 3600000 --programas "$con_timeout" --entorno ZEFI_PLAZO_PARADA=2
espera_fondo
segundos=$(( $(date +%s) - inicio ))
igual "timeout's status: the program ended after its signal" 124 "$salida"
if ((segundos < 30)); then bien "it ended after the deadline ($segundos s), not with the hold"; else
  falla "it ended after the deadline" "expected: well under 30 s" "found:    $segundos s"; fi
igual "the stand-in got the cancel" 1 "$(grep -c '"evento":"atencion"' "$demo/transcripcion.jsonl")"
log=$(realpath "$(archivos_log errLogFileBDAct2_9_6_1 "$carpeta_log")")
igual "the closing line" \
  "ActualizaZEFI2_9_6_1: la actualización se interrumpió por SIGTERM y se canceló el lote en curso: no se envió ningún lote más ni se guardó la fecha encriptada, vea el log de errores (salida 143). Logs escritos: \"$log\"." \
  "$(linea_desenlace)"
igual "one error log entry" 1 "$(lineas_log errLogFileBDAct2_9_6_1 "$carpeta_log")"
igual "no date stamp" 0 "$(iconv -f UTF-16LE -t UTF-8 "$demo/zefi.reg" | grep -c FechaEncript)"

echo "--- the window: SIGTERM while the closing box is up"
corre --senal-con-caja-final TERM
igual "steps: ready, the box, the signal, the end" "lista caja-final senal-con-caja-final salida=0" "$(pasos)"
igual "exit status: the run's" 0 "$salida"
igual "the closing line says the stop came after the work" \
  "ActualizaZEFI2_9_6_1: la actualización terminó sin errores (SIGTERM llegó con el trabajo ya hecho y no deshizo nada) (salida 0). Logs escritos: \"$(realpath "$(archivos_log LogFileBDAct2_9_6_1 "$carpeta_log")")\"." \
  "$(linea_desenlace)"
sello_de_hoy
sin_log "no error log" errLogFileBDAct2_9_6_1 "$carpeta_log"
termina
