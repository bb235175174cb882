#!/usr/bin/env bash
# The session ends (a logoff, a shutdown) while a batch is held. Windows
# sends no console event to a process that loaded user32, only
# WM_QUERYENDSESSION and WM_ENDSESSION to its top-level windows; Wine's
# `wineboot --end-session` sends those. The program cancels the batch,
# writes its error line and its closing line, and ends with 130.
. "$(dirname "$0")/../../e2e/comun.sh"
cancelaciones() { grep -c '"evento":"atencion"' "$demo/transcripcion.jsonl"; }

guion ScriptAll2_9_6_1_Vudodiziz.sql "UPDATE FONDLABORES SET Marca = 1" GO \
  "UPDATE FONDLABORES SET Marca = 'E2E-LENTO'" GO "UPDATE FONDLABORES SET Marca = 'E2E-NUNCA'" GO
guion ScriptAll2_9_6_1_ZEFICT.sql "UPDATE ACTPRINCIPAL SET Status = 0" GO
if retenido 120000; then
  WINEPREFIX=$prefijo WINEDEBUG=-all wine wineboot --end-session > "$carpeta/wineboot.out" 2>&1 &
  espera_fondo
  igual "exit status" 130 "$salida"
  igual "the held batch was cancelled at the server" 1 "$(cancelaciones)"
  entrada_log "the error log names the end of the session" errLogFileBDAct2_9_6_1 "$carpeta_log" \
    "Error en Actualizar. Descripción del error: Se ha producido una interrupción: la actualización se detuvo por WM_ENDSESSION"
  igual "nothing sent after the held batch" "" "$(lotes | grep -F "E2E-NUNCA")"
  wait
fi
termina
