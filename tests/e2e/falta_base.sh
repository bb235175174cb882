#!/usr/bin/env bash
# Database one is missing on the server: the box (kept as a screenshot), then
# the end; nothing logged and nothing executed.
. "$(dirname "$0")/comun.sh"

corre --prepara "--base-uno NOEXISTE"
salida_y_linea 2
igual "steps: the start-up box, then closed" "caja-arranque cerrado-al-arrancar salida=2" "$(pasos)"
[ -s "$demo/capturas/caja-arranque.png" ] && bien "box kept: $demo/capturas/caja-arranque.png" ||
  falla "start-up box screenshot" "expected: $demo/capturas/caja-arranque.png" "found: none"
igual "log files anywhere" "" "$(find "$demo" -name '*LogFileBDAct*' | tr '\n' ' ')"
igual "lookups: database two found, then database one missing" "USE [Vudodiziz]|null USE [NOEXISTE]|911" \
  "$(sed -n 's/.*"evento":"lote".*"texto":"\(USE [^"]*\)","error":\([0-9a-z]*\)}$/\1|\2/p' "$demo/transcripcion.jsonl" | tr '\n' ' ' | sed 's/ $//')"
igual "batches executed" "" "$(lotes)"
sin_clave
termina
