#!/usr/bin/env bash
# The Windows program under Wine on one failing batch of 100 MB (BANCO_MB):
# an unattended run against the stand-in, database two's file one batch of
# INSERT lines that the stand-in fails with error 102. Prints the program's
# peak resident memory and its peak address space (a 32-bit process has
# 2 GB), sampled from /proc while it runs, and checks that the run still
# ends as it should: exit status 1 and its closing line, the error log's
# one entry holding the whole batch, the date stamp. A figure, not a test.
#
#   lote_grande_wine.sh --bin LINUX_BIN --programas WINDOWS_BIN --windows PREFIX --dir FOLDER
#
# PREFIX as tests/windows/prepara-prefijo.sh makes it.
. "$(dirname "$0")/../../tests/e2e/comun.sh"
mb=${BANCO_MB:-100}

script="$carpeta/lote-grande.sql"
awk -v n=$((mb * 1000000 / 125)) 'BEGIN { r = sprintf("%060d", 0)
  for (i = 1; i <= n; i++) printf "INSERT INTO ACTPRINCIPAL (CODIGO, Texto) VALUES (%9d, '"'"'%s'"'"')\r\n", i, r
  printf "SELECT FALLA_LOTE_GRANDE\r\n" }' > "$script"
bytes=$(stat -c %s "$script")

# The program's processes (this build's, by its path: Wine may start more
# than one under that name), sampled until the run ends: VmHWM, the peak
# resident memory, only grows; the address space that the program uses is
# what is mapped with some access below 2 GB (Wine keeps the rest of the
# 4 GB that a 32-bit process has on a 64-bit kernel reserved, inaccessible),
# its largest sample.
exe=$(cd "$programas" && pwd)/ActualizaZEFI2_9_6_1.exe
muestrea() {
  local hwm=0 usado=0 h u pid
  while [ ! -e "$carpeta/fin" ]; do
    for pid in $(pgrep -f "^$exe"); do
      h=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null) || continue
      u=$(perl -ne '($a, $b, $p) = /^([0-9a-f]+)-([0-9a-f]+) (\S+)/ or next; ($a, $b) = (hex $a, hex $b);
            $b = 2 ** 31 if $b > 2 ** 31; $s += ($b - $a) / 1024 if $p ne "---p" && $a < 2 ** 31;
            END { printf "%d", $s }' "/proc/$pid/maps" 2>/dev/null) || continue
      [ -n "$h" ] && ((h > hwm)) && hwm=$h
      [ -n "$u" ] && ((u > usado)) && usado=$u
    done
    sleep 0.05
  done
  echo "$hwm $usado" > "$carpeta/pico"
}
rm -f "$carpeta/fin"
muestrea &
muestreo=$!
inicio=$(date +%s.%N)
corre --sin-clics --argumentos --desatendido --espera 600 --standin "--fail FALLA_LOTE_GRANDE=102" \
  --antes-de-abrir "cp '$script' c/ScriptAll2_9_6_1_Vudodiziz.sql"
fin=$(date +%s.%N)
touch "$carpeta/fin"
wait $muestreo
rm -f "$script" "$demo/c/ScriptAll2_9_6_1_Vudodiziz.sql"

mensajes_linea='Mensaje: "Verificar el log de actualización / El archivo se generó en: C:\ZEFI\Actualizacion ZEFI 2.9.6.1\ / Reporte al administrador del sistema". '
salida_y_linea 1 errLogFileBDAct2_9_6_1 "$carpeta_log"
una_linea_por_entrada "the error log: one line an entry" errLogFileBDAct2_9_6_1 "$carpeta_log"
largo=$(archivos_log errLogFileBDAct2_9_6_1 "$carpeta_log" | while IFS= read -r f; do stat -c %s "$f"; done |
  awk '{ s += $1 } END { print s + 0 }')
if ((largo > bytes)); then bien "the error log holds the batch ($largo bytes, the batch $bytes)"; else
  falla "the error log holds the batch" "expected: more than $bytes bytes" "found:    $largo"; fi
sello_de_hoy
read -r hwm usado < "$carpeta/pico" || true
awk -v mb="$((bytes / 1000000))" -v h="${hwm:-0}" -v p="${usado:-0}" -v a="$inicio" -v b="$fin" 'BEGIN {
  printf "Windows program under Wine, one failing batch of %d MB: peak resident memory %.1f MB, address space in use below 2 GB at most %.1f MB of 2048 (whole run %.1f s)\n",
    mb, h / 1024, p / 1024, b - a }'
rm -rf "$demo/c/ZEFI/Actualizacion ZEFI 2.9.6.1"/errLogFile*
termina
