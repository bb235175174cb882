#!/usr/bin/env bash
# The server drops the connection in the middle of database two's file: the
# run goes on to database one (which fails too), the stamp is still written,
# the closing box appears, and the program ends normally.
. "$(dirname "$0")/comun.sh"

guion ScriptAll2_9_6_1_Vudodiziz.sql \
  "UPDATE FONDLABORES SET Marca = 1" GO \
  "UPDATE FONDLABORES SET Marca = 'E2E-CORTE'" GO \
  "UPDATE FONDLABORES SET Marca = 'E2E-NUNCA'" GO
corre --standin "--drop E2E-CORTE" --antes-de-abrir "$copia_guiones"
salida_y_linea 1 errLogFileBDAct2_9_6_1 "$carpeta_log"
igual "steps: ready, the closing box, the end" "lista caja-final salida=1" "$(pasos)"
igual "batches that reached the server" \
  "Vudodiziz|-|UPDATE FONDLABORES SET Marca = 1 [CRLF] Vudodiziz|-|UPDATE FONDLABORES SET Marca = 'E2E-CORTE' [CRLF]" \
  "$(lotes_resumidos | tr '\n' ' ' | sed 's/ $//')"
igual "error log entries: database two's batch, then database one's" 2 "$(lineas_log errLogFileBDAct2_9_6_1 "$carpeta_log")"
una_linea_por_entrada "one line per failure" errLogFileBDAct2_9_6_1 "$carpeta_log"
entrada_log "error line for the dropped batch" errLogFileBDAct2_9_6_1 "$carpeta_log" \
  "Error al ejecutar el Query: UPDATE FONDLABORES SET Marca = 'E2E-CORTE'. Descripción del error: "
entrada_log "error line for database one's first batch" errLogFileBDAct2_9_6_1 "$carpeta_log" \
  "Error al ejecutar el Query: UPDATE ACTPRINCIPAL SET Status = 0. Descripción del error: "
sin_log "no success log" LogFileBDAct2_9_6_1 "$carpeta_log"
sello_de_hoy
sin_clave
termina
