#!/usr/bin/env bash
# The installed system's registry reader is not registered: loading the
# window reports the creation failure in a box and leaves "Salir", which
# ends the program; nothing reaches the server, no batch, no log. The
# closing line names the class and why it was not created.
. "$(dirname "$0")/../../e2e/comun.sh"

corre --antes-de-abrir "wine reg delete 'HKCR\\Funciones_ZEFI.cls_Registry' /f /reg:32 >/dev/null"
# The closing line says which class and why.
creaciones='No se pudo crear Funciones_ZEFI.cls_Registry: HRESULT 0x800401F3, la clase no está registrada.'
salida_y_linea 2
igual "steps: the start-up box, then left through Salir" "caja-arranque sin-lista salida=2" "$(pasos)"
[ -s "$demo/capturas/caja-arranque.png" ] && bien "box kept: $demo/capturas/caja-arranque.png" ||
  falla "start-up box screenshot" "expected: $demo/capturas/caja-arranque.png" "found: none"
igual "log files anywhere" "" "$(find "$demo/" "$demo/c/ZEFI/" -name '*LogFileBDAct*' | tr '\n' ' ')"
igual "batches at the server" "" "$(lotes)"
igual "registration batch neither written nor run" "" \
  "$(ls "$demo/c/RegDLL.bat" "$prefijo"/drive_c/windows/{system32,syswow64}/regsvr32-llamadas.txt 2>/dev/null)"
termina
