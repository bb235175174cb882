#!/usr/bin/env bash
# A server message with terminal controls (ESC, BEL, BS, a C1 CSI) reaches
# the error log with each shown escaped and no raw control byte: `cat` or
# `tail -f` of the log cannot drive the administrator's terminal.
. "$(dirname "$0")/comun.sh"

guion ScriptAll2_9_6_1_Vudodiziz.sql "UPDATE FONDLABORES SET Marca = 'E2E-CONTROL'" GO
mensaje=$'Falla\e[2J\e]0;t\a\b\xc2\x9b31m'
corre --sin-display --argumentos --desatendido --antes-de-abrir "$copia_guiones" \
  --standin "--fail E2E-CONTROL=50000 --fail-message $mensaje"
igual "exit status" 1 "$salida"
entrada_log "the message, its controls shown" errLogFileBDAct2_9_6_1 "$carpeta_log" \
  "Error al ejecutar el Query: UPDATE FONDLABORES SET Marca = 'E2E-CONTROL'. Descripción del error: Falla\\x1b[2J\\x1b]0;t\\x07\\x08\\u009b31m"
log=$(archivos_log errLogFileBDAct2_9_6_1 "$carpeta_log" | head -1)
# Every byte of the log is printable cp1252, a tab or the entries' CR LF.
igual "no control byte in the log" 0 "$(LC_ALL=C tr -d '\r\n\t' < "$log" | LC_ALL=C grep -c '[[:cntrl:]]')"
igual "no control byte on standard error" 0 "$(LC_ALL=C tr -d '\r\n\t' < "$demo/programa.err" | LC_ALL=C grep -c '[[:cntrl:]]')"
termina
