#!/bin/sh
# zefi-cifra: a text enciphered with the date-stamp key deciphers back to
# itself; tampered text, the record key for deciphering and wrong usage fail.
set -u
programa="$1"
falla() { echo "FALLO: $*" >&2; exit 1; }

texto=' 01/02/2024 | con año \\ "comillas" '
cifrado=$(printf '%s\n' "$texto" | "$programa" cifra fecha) || falla "cifra fecha"
case "$cifrado" in *'|'*|*"$texto"*|'') falla "cifrado no valido: $cifrado" ;; esac
vuelta=$(printf '%s\n' "$cifrado" | "$programa" descifra fecha) || falla "descifra fecha"
[ "$vuelta" = "$texto" ] || falla "no vuelve el texto: [$vuelta]"

# Without a trailing line end the text is the same.
vuelta=$(printf '%s' "$cifrado" | "$programa" descifra fecha) || falla "descifra sin salto"
[ "$vuelta" = "$texto" ] || falla "sin salto: [$vuelta]"

# The record key is another key: its text does not decipher as a date stamp.
registro=$(printf 'clave\n' | "$programa" cifra registros) || falla "cifra registros"
printf '%s\n' "$registro" | "$programa" descifra fecha >/dev/null 2>&1 && falla "descifro con otra clave"

primero=$(printf '%.1s' "$cifrado")
if [ "$primero" = A ]; then alterado="B${cifrado#?}"; else alterado="A${cifrado#?}"; fi
[ "$alterado" != "$cifrado" ] || falla "no se altero"
printf '%s\n' "$alterado" | "$programa" descifra fecha >/dev/null 2>&1 && falla "descifro texto alterado"

for uso in "descifra registros" "cifra" "cifra otra" "borra fecha"; do
  # shellcheck disable=SC2086
  printf 'x\n' | "$programa" $uso >/dev/null 2>&1 && falla "aceptado: $uso"
done
exit 0
