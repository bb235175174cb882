#!/usr/bin/env bash
# A clean run from the registry as 64-bit Windows exports it: the 32-bit
# system's key under SOFTWARE\WOW6432Node, UTF-16. The settings come from
# that key and the date stamp goes into it; nothing else in the file changes.
. "$(dirname "$0")/comun.sh"

corre --prepara --windows-64 --antes-de-abrir "cp zefi.reg zefi-antes.reg"
igual "exit status" 0 "$salida"
igual "steps: ready, the closing box, the end" "lista caja-final salida=0" "$(pasos)"
igual "success log entries" 1 "$(lineas_log LogFileBDAct2_9_6_1 "$carpeta_log")"
sin_log "no error log in the log folder" errLogFileBDAct2_9_6_1 "$carpeta_log"
sin_log "no error log in the current folder" errLogFileBDAct2_9_6_1 "$demo/trabajo"
igual "batches in database two, then in database one" "Vudodiziz ZEFICT" \
  "$(lotes | cut -d'|' -f1 | uniq | tr '\n' ' ' | sed 's/ $//')"

sello_de_hoy
texto_reg() { iconv -f UTF-16LE -t UTF-8 "$1" | tr -d '\r'; }
igual "FechaEncript in the key the settings came from" \
  '[HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node\ZEFI]' \
  "$(texto_reg "$demo/zefi.reg" | awk '/^\[/ { clave = $0 } /^"FechaEncript"=/ { print clave }')"
lista_igual "the rest of the file as exported" "$(texto_reg "$demo/zefi-antes.reg")" \
  "$(texto_reg "$demo/zefi.reg" | grep -v '^"FechaEncript"=')"

sin_clave
termina
