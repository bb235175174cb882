#!/usr/bin/env bash
# A clean run: both script files of the demo apply, the success box, one
# success line, today's date stamp, and the registration batch recorded and
# gone.
. "$(dirname "$0")/comun.sh"

corre
salida_y_linea 0 LogFileBDAct2_9_6_1 "$carpeta_log"
igual "steps: ready, the closing box, the end" "lista caja-final salida=0" "$(pasos)"

igual "success log entries" 1 "$(lineas_log LogFileBDAct2_9_6_1 "$carpeta_log")"
entrada_log "success line" LogFileBDAct2_9_6_1 "$carpeta_log" \
  "Actualización de la base de datos realizada exitosamente el "
# The message carries the date and time in the same forms as the entry.
linea=$(lee_log LogFileBDAct2_9_6_1 "$carpeta_log" | head -1 | tr -d '\r')
if [[ $linea =~ ^([^|]+)\|([^|]+)\|Actualización\ de\ la\ base\ de\ datos\ realizada\ exitosamente\ el\ ([^ ]+)\ ([^ ]+)$ ]]; then
  igual "date in the message is the entry's date" "${BASH_REMATCH[1]}" "${BASH_REMATCH[3]}"
else
  falla "success line has the form <date>|<time>|...exitosamente el <date> <time>" "found: $linea"
fi
sin_log "no error log in the log folder" errLogFileBDAct2_9_6_1 "$carpeta_log"
sin_log "no error log in the current folder" errLogFileBDAct2_9_6_1 "$demo/trabajo"

sello_de_hoy

fin=' [CRLF]'
lista_igual "batches, in order, each in its database" \
"Vudodiziz|-|ALTER TABLE FONDLABORES ALTER Column PrecioUnitario decimal(19, 4)$fin
Vudodiziz|-|ALTER TABLE FONDLABORESPREAPROB ALTER Column PrecioUnitario decimal(19, 4)$fin
Vudodiziz|-|UPDATE ACTPRINCIPAL SET Status = 0$fin
Vudodiziz|-|INSERT INTO ACTUALIZACION VALUES (GETDATE(),'2.9.6.1','2.9.6.1 Correciones a programas preaprobados')$fin
ZEFICT|-|UPDATE ACTPRINCIPAL SET Status = 0$fin
ZEFICT|-|INSERT INTO ACTUALIZACION VALUES (GETDATE(),'2.9.6.1','2.9.6.1 Correciones a programas preaprobados')$fin" \
"$(lotes_resumidos)"

# The batch is deleted once its interpreter has ended, which may be a moment.
for _ in $(seq 50); do [ -e "$demo/c/RegDLL.bat" ] || break; sleep 0.1; done
igual "RegDLL.bat gone from the drive root" "" "$(ls "$demo/c/RegDLL.bat" 2>/dev/null)"
esperado=
for dll in DKEVA.dll NKEVA.dll KEVADCotOI0405.dll KEVANCotOI0405.dll KEVAUCotOI0405.dll HERRAMIENTAS.dll; do
  esperado+="regsvr32 -u -s \"C:\\ZEFI\\EJECUTABLES\\Componentes\\$dll\"\$"$'\n'
  esperado+="regsvr32 -s \"C:\\ZEFI\\EJECUTABLES\\Componentes\\$dll\"\$"$'\n'
done
# The demo's interpreter is a shell: it reads the lines without their CR.
# The Windows program's is the system's cmd, which runs the system's
# regsvr32, in the test prefix the recorder: one call a line, as cmd split
# it. A 32-bit program's cmd finds it in SysWOW64.
if [ -n "$prefijo" ]; then
  ejecutado=$demo/regsvr32-llamadas.txt
  cat "$prefijo"/drive_c/windows/{system32,syswow64}/regsvr32-llamadas.txt > "$ejecutado" 2>/dev/null || true
else
  ejecutado=$demo/RegDLL-ejecutado.bat
fi
lista_igual "the registration batch that ran (line ends shown as \$, a CR would show as ^M)" \
  "${esperado%$'\n'}" "$(cat -A "$ejecutado" 2>&1)"

sin_clave
termina
