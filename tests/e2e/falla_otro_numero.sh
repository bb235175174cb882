#!/usr/bin/env bash
# The second batch of database two's file fails with a number that is not
# tolerated (208): one error line names the batch, the rest of that file is
# not executed, database one still runs, the stamp is written, and the
# closing box points to the log (see the screenshot) with no success line.
. "$(dirname "$0")/comun.sh"

guion ScriptAll2_9_6_1_Vudodiziz.sql \
  "UPDATE FONDLABORES SET Marca = 1" GO \
  "UPDATE NOEXISTE SET Marca = 'E2E-OTRO'" \
  "  WHERE Marca = 2" GO \
  "UPDATE FONDLABORES SET Marca = 'E2E-NUNCA'" GO
corre --standin "--fail E2E-OTRO=208" --antes-de-abrir "$copia_guiones"
salida_y_linea 1 errLogFileBDAct2_9_6_1 "$carpeta_log"
igual "steps: ready, the closing box, the end" "lista caja-final salida=1" "$(pasos)"

fin=' [CRLF]'
lista_igual "batches: database two's file up to the failure, then database one's" \
"Vudodiziz|-|UPDATE FONDLABORES SET Marca = 1$fin
Vudodiziz|208|UPDATE NOEXISTE SET Marca = 'E2E-OTRO' [CRLF ...]
ZEFICT|-|UPDATE ACTPRINCIPAL SET Status = 0$fin
ZEFICT|-|INSERT INTO ACTUALIZACION VALUES (GETDATE(),'2.9.6.1','2.9.6.1 Correciones a programas preaprobados')$fin" \
"$(lotes_resumidos)"

igual "error log entries" 1 "$(lineas_log errLogFileBDAct2_9_6_1 "$carpeta_log")"
una_linea_por_entrada "the entry is one line" errLogFileBDAct2_9_6_1 "$carpeta_log"
entrada_log "error line: the failing batch, its lines joined by ¶, then the description" errLogFileBDAct2_9_6_1 "$carpeta_log" \
  "Error al ejecutar el Query: UPDATE NOEXISTE SET Marca = 'E2E-OTRO' ¶   WHERE Marca = 2. Descripción del error: "
descripcion=$(lee_log errLogFileBDAct2_9_6_1 "$carpeta_log" | sed -n 's/^.*WHERE Marca = 2\. Descripción del error: //p' | tr -d '\r')
if [ -n "$descripcion" ]; then bien "the description is there ($descripcion)"; else falla "a description after the error text" "found: nothing"; fi
# cp1252: the accented letter is the one byte F3, never UTF-8's C3 B3.
log=$(archivos_log errLogFileBDAct2_9_6_1 "$carpeta_log" | head -1)
igual "cp1252 \"Descripci\\xf3n\" in the log" 1 "$(LC_ALL=C grep -c $'Descripci\xf3n del error' "$log" 2>/dev/null)"
igual "cp1252 \" \\xb6 \" in the log" 1 "$(LC_ALL=C grep -c $' \xb6 ' "$log" 2>/dev/null)"
igual "no UTF-8 in the log" 0 "$(LC_ALL=C grep -c $'\xc3' "$log" 2>/dev/null)"
sin_log "no success log" LogFileBDAct2_9_6_1 "$carpeta_log"
sello_de_hoy
[ -s "$demo/capturas/caja-final.png" ] && bien "closing box kept: $demo/capturas/caja-final.png" ||
  falla "closing box screenshot" "expected: $demo/capturas/caja-final.png" "found: none"
sin_clave
termina
