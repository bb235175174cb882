#!/usr/bin/env bash
# The check-only start without a display. On a good installation (the six
# component DLLs in place) every check passes and it exits 0, giving the
# batch counts of both script files; at the server only the login, the
# two database lookups and a read of ACTUALIZACION in each, which tells
# whether the update is already there; nothing created or changed in the
# installation.
# With database one missing it exits 2 and names the database.
. "$(dirname "$0")/comun.sh"

dlls='for d in DKEVA NKEVA KEVADCotOI0405 KEVANCotOI0405 KEVAUCotOI0405 HERRAMIENTAS; do : > c/ZEFI/Ejecutables/Componentes/$d.dll; done'
# The Windows program always has a display: Wine's, under Xvfb.
sin_display=--sin-display; [ -z "$prefijo" ] || sin_display=--sin-clics
revisa() {  # revisa [corre options]: sets `informe`, the program's standard output
  corre $sin_display --argumentos --revisar --antes-de-abrir "$dlls; $foto > foto-antes.txt" "$@"
  informe=$(salida_programa)
  printf '%s\n' "$informe" | sed 's/^/  | /'
}
linea_con() {  # linea_con WHAT PATTERN: one line of the report matches the extended regex
  if grep -qE -- "$2" <<< "$informe"; then bien "$1"; else falla "$1" "expected a line matching: $2"; fi
}
lookups() {
  sed -n 's/.*"evento":"lote".*"texto":"\(USE [^"]*\)","error":\([0-9a-z]*\)}$/\1|\2/p' "$demo/transcripcion.jsonl" |
    tr '\n' ' ' | sed 's/ $//'
}

echo "--- a good installation"
revisa
igual "exit status" 0 "$salida"
igual "failed checks" "" "$(grep '^\[FALLA' <<< "$informe")"
linea_con "the machine check passed" '^\[bien +\] Equipo: este equipo es '
linea_con "both databases found" '^\[bien +\] Bases de datos: .* existen Vudodiziz \(dos\) y ZEFICT \(uno\)\.$'
linea_con "database two's file: 4 batches" '^\[bien +\] Script de la base de datos dos: C:\\ScriptAll2_9_6_1_Vudodiziz\.sql, .*, [0-9]+ líneas, 4 lotes, el más largo de [0-9]+ caracteres \(línea [0-9]+\)\.$'
linea_con "database one's file: 2 batches" '^\[bien +\] Script de la base de datos uno: C:\\ScriptAll2_9_6_1_ZEFICT\.sql, .*, 2 lotes, '
linea_con "the interpreter found" '^\[bien +\] Registro de las DLL: RegDLL\.bat se podría escribir en C:\\ y lo correría .+\.$'
linea_con "the six DLLs there" '^\[bien +\] DLL de componentes: las seis están en C:\\ZEFI\\EJECUTABLES\\Componentes\\\.$'
linea_con "the stamp could be stored" '^\[bien +\] Fecha encriptada: FechaEncript se podría guardar\.$'
linea_con "the log folder takes files" '^\[bien +\] Carpeta de logs: C:\\ZEFI\\Actualizacion ZEFI 2\.9\.6\.1\\ admite archivos nuevos\.$'
igual "the closing line, last" "ActualizaZEFI2_9_6_1 --revisar: la actualización empezaría (salida 0). No se escribió nada." \
  "$(tail -n 1 <<< "$informe")"
# Database one's read needs no switch: the lookups leave the connection there.
igual "at the server: the two lookups, then back to database two for its read" \
  "USE [Vudodiziz]|null USE [ZEFICT]|null USE [Vudodiziz]|null" "$(lookups)"
igual "the reads of ACTUALIZACION, one per database" "ZEFICT|null Vudodiziz|null" "$(lecturas | tr '\n' ' ' | sed 's/ $//')"
linea_con "not applied yet in either database" '^\[bien +\] Aplicada: la actualización 2\.9\.6\.1, en la base de datos dos \(Vudodiziz\) no está; en la uno \(ZEFICT\) no está\.$'
igual "batches executed" "" "$(lotes)"
sin_cambios "the installation is unchanged: no batch, no log, no stamp"
igual "standard error" "" "$(tr -d '\r' < "$demo/programa.err")"
sin_clave

echo "--- database one missing"
revisa --prepara "--base-uno NOEXISTE"
igual "exit status" 2 "$salida"
linea_con "the missing database named" '^\[FALLA +\] Bases de datos: No se encuentra la base de datos NOEXISTE / No se realizará la actualizacion en la base de datos$'
linea_con "the closing line names it" '^ActualizaZEFI2_9_6_1 --revisar: la actualización no empezaría \(no se encuentra la base de datos NOEXISTE\) \(salida 2\)\. No se escribió nada\.$'
igual "batches executed" "" "$(lotes)"
sin_cambios "the installation is unchanged"
sin_clave
termina
