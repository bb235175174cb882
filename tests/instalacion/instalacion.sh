#!/usr/bin/env bash
# Checks of what an installation holds; each prints what it expected and
# what it found.
#
#   instalacion.sh arbol BUILD PREFIX PACKAGING   `cmake --install BUILD` into PREFIX
#   instalacion.sh paginas SETTINGS_SOURCE PAGE...
#   instalacion.sh escritorio DESKTOP_FILE
#   instalacion.sh ordenes PROGRAM PAGE README
set -uo pipefail
fallos=0
falla() { echo "FAIL: $1"; shift; printf '  %s\n' "$@"; fallos=$((fallos + 1)); }
bien() { echo "ok:   $1"; }
igual() { if [ "$2" == "$3" ]; then bien "$1"; else falla "$1" "expected: $2" "found:    $3"; fi; }

modo=$1; shift
case "$modo" in
  arbol)
    build=$1 prefijo=$2 empaque=$3
    rm -rf "$prefijo"
    if ! cmake --install "$build" --prefix "$prefijo" > "$prefijo.out" 2>&1; then
      falla "cmake --install succeeds" "$(tail -5 "$prefijo.out")"
    fi
    doc=share/doc/actualizazefi2-9-6-1
    # The program, zefi-cifra and their documentation; no test program,
    # stand-in or benchmark, and nothing under etc/.
    igual "installed files" \
      "bin/ActualizaZEFI2_9_6_1 bin/zefi-cifra share/applications/ActualizaZEFI2_9_6_1.desktop $doc/README.md $doc/changelog.Debian.gz $doc/copyright $doc/docs/developers.md $doc/docs/linux-admin.md $doc/docs/performance.md $doc/docs/ventana-demo.png $doc/docs/windows-admin.md $doc/ejemplo/README.md $doc/ejemplo/zefi.reg share/lintian/overrides/actualizazefi2-9-6-1 share/man/man1/ActualizaZEFI2_9_6_1.1.gz share/man/man1/zefi-cifra.1.gz" \
      "$(cd "$prefijo" 2>/dev/null && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')"
    for p in ActualizaZEFI2_9_6_1 zefi-cifra; do
      if [ -x "$prefijo/bin/$p" ]; then bien "bin/$p is executable"; else falla "bin/$p is executable"; fi
      # Stripped as Debian strips, the symbols kept in the build tree.
      igual "bin/$p has no symbols, .comment or .note" "" \
        "$(readelf -S "$prefijo/bin/$p" 2>&1 | grep -oE '\.(symtab|debug_info|comment|note)( |$)' | tr '\n' ' ')"
      if [ -s "$build/simbolos/$p.debug" ]; then bien "simbolos/$p.debug"; else falla "simbolos/$p.debug"; fi
      igual "man1/$p.1.gz holds the page" "$(cat "$empaque/$p.1")" "$(gzip -dc "$prefijo/share/man/man1/$p.1.gz" 2>&1)"
    done
    entrada=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$prefijo/share/applications/ActualizaZEFI2_9_6_1.desktop" 2>/dev/null)
    igual "the desktop entry starts an installed program" "$entrada" "$(cd "$prefijo/bin" 2>/dev/null && ls "${entrada:-none}" 2>&1)"
    # The installed zefi-cifra answers with this build's keys.
    sello=$(printf '16/12/2026\n' | "$prefijo/bin/zefi-cifra" cifra fecha 2>&1)
    igual "installed zefi-cifra reads back what it enciphered" "16/12/2026" \
      "$(printf '%s\n' "$sello" | "$prefijo/bin/zefi-cifra" descifra fecha 2>&1)"
    ;;
  paginas)
    ajustes=$1; shift
    # mandoc reports errors, warnings and style faults; groff, where it is
    # installed, renders what man shows.
    for pagina in "$@"; do
      n=$(basename "$pagina")
      igual "$n: mandoc -Tlint reports nothing" "" "$(mandoc -Tlint -Wall "$pagina" 2>&1)"
      if command -v groff > /dev/null; then
        igual "$n: groff renders without warnings" "" "$(groff -man -ww -z -Tutf8 "$pagina" 2>&1)"
      fi
    done
    # Every setting that the program reads has its entry in ENVIRONMENT.
    pagina=$1
    entorno=$(sed -n '/^\.SH ENVIRONMENT/,/^\.SH /p' "$pagina")
    for ajuste in $(grep -o 'ZEFI_[A-Z_]*' "$ajustes" | sort -u); do
      if grep -qx "\.B $ajuste" <<< "$entorno"; then bien "$ajuste in ENVIRONMENT"; else falla "$ajuste in ENVIRONMENT" "no line \".B $ajuste\""; fi
    done
    ;;
  escritorio)
    igual "desktop-file-validate reports nothing" "" "$(desktop-file-validate "$1" 2>&1)"
    ;;
  ordenes)
    # --help, the manual page and the README's tables name the same options
    # and the same exit statuses. Only the names are compared (an option's
    # value and the prose around it may be worded differently): an option
    # is its name without its value, a status its number, and the line for
    # the signals "128+".
    programa=$1 pagina=$2 leeme=$3
    ayuda=$("$programa" --help 2>&1) || falla "$programa --help ends with status 0" "$ayuda"
    nombres() { grep -oE -- '(^|[^A-Za-z0-9-])--?[A-Za-z][A-Za-z0-9-]*' | sed 's/^[^-]*//' | LC_ALL=C sort -u; }
    estados() { sed -nE -e 's/^[^0-9]*([0-9]+) *(\+|más|plus).*/\1+/p; t' -e 's/^[^0-9]*([0-9]+).*/\1/p' | LC_ALL=C sort -u; }
    # --help: the entries of its "Opciones:" and "Salida:" blocks.
    declare -A op es
    op[--help]=$(awk '/^Opciones:/ { e = 1; next } /^$/ { e = 0 } e && /^  -/ { sub(/^  /, ""); sub(/  .*/, ""); print }' <<< "$ayuda" | nombres)
    es[--help]=$(awk '/^Salida:/ { e = 1; next } /^$/ { e = 0 } e && /^  [0-9]/' <<< "$ayuda" | estados)
    # The manual page: the tags of OPTIONS and EXIT STATUS (the line after .TP).
    man=$(sed 's/\\-/-/g' "$pagina")
    n=$(basename "$pagina")
    op[$n]=$(awk '/^\.SH / { e = ($0 ~ /^\.SH OPTIONS/) } e && antes == ".TP" { print } { antes = $1 }' <<< "$man" | sed 's/^\.[A-Z]* //' | nombres)
    es[$n]=$(awk '/^\.SH / { e = ($0 ~ /^\.SH "?EXIT STATUS/) } e && antes == ".TP" { print } { antes = $1 }' <<< "$man" | sed 's/^\.[A-Z]* //' | estados)
    # The README: the first column of the tables headed "| Option |" and
    # "| Status |" (/? is Windows' spelling of --help, which the manual page
    # and --help leave out).
    tabla() { awk -v cabeza="$1" 'index($0, cabeza) == 1 { e = 1; next } e && !/^\|/ { e = 0 } e && !/^\|---/ { split($0, c, "|"); print c[2] }' "$leeme"; }
    op[README.md]=$(tabla '| Option |' | grep -oE '`-[^`]*`' | tr -d '`' | sed 's/=.*//' | nombres)
    es[README.md]=$(tabla '| Status |' | estados)
    fuentes=(--help "$n" README.md)
    declare -A donde=([--help.options]='its "Opciones:" block' [--help.statuses]='its "Salida:" block'
      [$n.options]='its OPTIONS section' [$n.statuses]='its EXIT STATUS section'
      [README.md.options]='its table headed "| Option |"' [README.md.statuses]='its table headed "| Status |"')
    coma() { local IFS=,; sed 's/,/, /g' <<< "$*"; }
    for clase in options statuses; do
      if [ $clase == options ]; then declare -n de=op; else declare -n de=es; fi
      vacias=() diferencias=()
      for f in "${fuentes[@]}"; do
        [ -n "${de[$f]}" ] || vacias+=("$f: none found (${donde[$f.$clase]})")
      done
      for x in $(printf '%s\n' "${de[@]}" | LC_ALL=C sort -u); do
        con=() sin=()
        for f in "${fuentes[@]}"; do
          if grep -qxF -- "$x" <<< "${de[$f]}"; then con+=("$f"); else sin+=("$f"); fi
        done
        ((${#sin[@]})) && diferencias+=("$x: in $(coma "${con[@]}"); missing from $(coma "${sin[@]}")")
      done
      if ((${#vacias[@]} + ${#diferencias[@]})); then
        falla "--help, $n and README.md name the same $clase" "${vacias[@]}" "${diferencias[@]}"
      else
        bien "--help, $n and README.md name the same $clase: $(tr '\n' ' ' <<< "${de[--help]}")"
      fi
      unset -n de
    done
    ;;
  *) echo "unknown check $modo" >&2; exit 2 ;;
esac
if ((fallos)); then echo "$fallos check(s) failed"; exit 1; fi
echo "all checks passed"
