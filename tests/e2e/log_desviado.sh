#!/usr/bin/env bash
# The day's error log planted beforehand as a link to a file of someone's
# choosing (a symbolic link; for the Windows program, which Wine shows no
# such link, a second name of the file): that file is left alone, the entry
# lands in a new file beside the log, and the closing line names both.
. "$(dirname "$0")/comun.sh"

hoy=$(date +%Y%m%d)
enlace='ln -s'
[ -z "$prefijo" ] || enlace=ln
corre --clave-standin 'otra-clave' --antes-de-abrir \
  "mkdir -p trabajo && printf 'queda\n' > victima.txt && $enlace \"\$PWD/victima.txt\" trabajo/errLogFileBDAct2_9_6_1-$hoy.txt"
igual "exit status" 2 "$salida"
# The window shows no standard error: a box of its own tells it once the
# window has closed (corre-demo takes it for a start-up box).
igual "steps: closed while starting, then the box" "caja-arranque cerrado-al-arrancar salida=2" "$(pasos)"
igual "the linked file is left alone" queda "$(cat "$demo/victima.txt")"
nuevos=$(find "$demo/trabajo" -maxdepth 1 -name "errLogFileBDAct2_9_6_1-$hoy-*.txt")
igual "one new log beside the refused one" 1 "$(grep -c . <<< "$nuevos")"
nuevo=$(head -n 1 <<< "$nuevos")
[[ $(basename "$nuevo") =~ ^errLogFileBDAct2_9_6_1-$hoy-[0-9a-f]{16}\.txt$ ]] &&
  bien "its name ends in 16 random hexadecimal digits" || falla "its name" "found: $nuevo"
grep -q "Error al verificar las bases de datos" "$nuevo" 2>/dev/null &&
  bien "the new log holds the entry" || falla "the new log holds the entry" "found: $(cat "$nuevo" 2>&1)"
ruta() {
  if [ -n "$prefijo" ]; then WINEPREFIX=$prefijo winepath -w "$1" 2>/dev/null; else echo "$1"; fi
}
carpeta_real=$(realpath "$demo/trabajo")
escrito=$(ruta "$carpeta_real/$(basename "$nuevo")")
rechazado=$(ruta "$carpeta_real/errLogFileBDAct2_9_6_1-$hoy.txt")
igual "the outcome line names the refused log and where its entries are" \
  "ActualizaZEFI2_9_6_1: la ventana se cerró antes de quedar lista, no se actualizó nada (salida 2). Logs escritos: \"$escrito\". Se rechazó el log \"$rechazado\" (un enlace, otro nombre o un dueño ajeno): sus entradas están en \"$escrito\"." \
  "$(linea_desenlace)"
termina
