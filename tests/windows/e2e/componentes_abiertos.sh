#!/usr/bin/env bash
# Component files that everyone may change (the in-process server that the
# registry names, the six DLLs of the components' folder, and that folder)
# and database two's script owned by another user: the check-only start
# gives a warning for each and ends 1; the run says each in the error log,
# registers and loads the components and sends every batch all the same,
# and ends 1.
. "$(dirname "$0")/../../e2e/comun.sh"

# The program in an installation of its own, so that its test component
# (which prepara-demo.sh registers from there) can be opened to everyone.
propios=$carpeta/instalacion/bin
mkdir -p "$propios"
cp -r "$programas"/. "$propios"/
cp -r "$programas/../claves" "$carpeta/instalacion/"
programas=$propios
componentes='c/ZEFI/Ejecutables/Componentes'
# Wine reads a file's list from its host mode and its owner from the host
# file's owner: another host user (only root can give one) reads as
# Anonymous Logon.
abre="chmod 666 '$propios/componentes-prueba.dll'; chmod 777 $componentes
  for d in DKEVA NKEVA KEVADCotOI0405 KEVANCotOI0405 KEVAUCotOI0405 HERRAMIENTAS; do
    : > $componentes/\$d.dll; chmod 666 $componentes/\$d.dll; done
  chown 65534 c/ScriptAll2_9_6_1_Vudodiziz.sql"
servidor=$(WINEPREFIX=$prefijo winepath -w "$propios/componentes-prueba.dll" 2>/dev/null)
dlls='C:\ZEFI\EJECUTABLES\Componentes'

echo "--- the check-only start"
corre --sin-clics --argumentos --revisar --antes-de-abrir "$abre"
informe=$(salida_programa)
printf '%s\n' "$informe" | sed 's/^/  | /'
igual "exit status" 1 "$salida"
avisos() { grep -F '[aviso  ]' <<< "$informe" | grep -cF -- "$1" || true; }
igual "the in-process server told" 1 "$(avisos "Componentes: el componente $servidor lo pueden cambiar, además de los administradores, Everyone; se usaría igual")"
for d in DKEVA NKEVA KEVADCotOI0405 KEVANCotOI0405 KEVAUCotOI0405 HERRAMIENTAS; do
  igual "$d.dll told" 1 "$(avisos "DLL de componentes: el componente $dlls\\$d.dll lo pueden cambiar, además de los administradores, Everyone; se usaría igual")"
done
igual "the components' folder told" 1 "$(avisos "DLL de componentes: en la carpeta $dlls pueden poner o quitar archivos, además de los administradores, Everyone")"
igual "the script's owner told" 1 "$(avisos 'Script de la base de datos dos: C:\ScriptAll2_9_6_1_Vudodiziz.sql: lo pueden cambiar, además de los administradores, ANONYMOUS LOGON;')"
igual "batches executed" "" "$(lotes)"

echo "--- the run"
corre --antes-de-abrir "$abre"
salida_y_linea 1 errLogFileBDAct2_9_6_1 "$demo/trabajo" errLogFileBDAct2_9_6_1 "$carpeta_log" \
  LogFileBDAct2_9_6_1 "$carpeta_log"
arranque=$(lee_log errLogFileBDAct2_9_6_1 "$demo/trabajo")
printf '%s\n' "$arranque" | sed 's/^/  | /'
igual "start-up error lines: the server, six DLLs, their folder" 8 "$(grep -c '|Aviso: ' <<< "$arranque")"
entrada_log "the in-process server, before it is created" errLogFileBDAct2_9_6_1 "$demo/trabajo" \
  "Aviso: el componente $servidor lo pueden cambiar, además de los administradores, Everyone; se usa igual, como administrador. LEAME.txt dice cómo cerrarlo."
entrada_log "the components' folder" errLogFileBDAct2_9_6_1 "$demo/trabajo" \
  "Aviso: en la carpeta $dlls pueden poner o quitar archivos, además de los administradores, Everyone; sus componentes se usan igual, como administrador. LEAME.txt dice cómo cerrarla."
entrada_log "the script's owner" errLogFileBDAct2_9_6_1 "$carpeta_log" \
  'Aviso: el script C:\ScriptAll2_9_6_1_Vudodiziz.sql lo pueden cambiar, además de los administradores, ANONYMOUS LOGON; se ejecutó igual. LEAME.txt dice cómo cerrarlo.'
igual "batches sent" 6 "$(lotes | wc -l)"
igual "calls that reached regsvr32" 12 \
  "$(cat "$prefijo"/drive_c/windows/{system32,syswow64}/regsvr32-llamadas.txt 2>/dev/null | grep -c '^regsvr32 ')"
termina
