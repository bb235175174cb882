#!/usr/bin/env bash
# The Debian package of a built tree, end to end: cpack builds it; its
# control fields and contents are checked, and lintian finds no error or
# warning in it (pedantic tags included; the ones that stay are overridden
# with a reason in packaging/lintian-overrides); apt-get installs it; the installed
# programs must find every library they link, each in a package that it
# depends on, directly or not; and the clean end-to-end run goes through the
# installed program (the stand-in comes from the build tree). The package is
# removed again at the end. It is never put over an installed one, which
# would be a site's own build with the site's keys.
#
#   prueba-paquete.sh [BUILD]      (default: build/, configured and built)
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$raiz/build}" && pwd)
sudo_=""
[ "$(id -u)" -eq 0 ] || sudo_=sudo
export DEBIAN_FRONTEND=noninteractive

fallos=0
falla() { echo "FAIL: $1"; shift; printf '  %s\n' "$@"; fallos=$((fallos + 1)); }
bien() { echo "ok:   $1"; }
igual() { if [ "$2" == "$3" ]; then bien "$1"; else falla "$1" "expected: $2" "found:    $3"; fi; }

rm -f "$build"/*.deb
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$build" > "$build/cpack.out" 2>&1; then
  cat "$build/cpack.out" >&2
  exit 1
fi
deb=$(ls "$build"/*.deb)
paquete=$(dpkg-deb -f "$deb" Package)
echo "Package: $deb"

if dpkg-query -W -f='${Status}' "$paquete" 2>/dev/null | grep -q 'ok installed'; then
  echo "prueba-paquete: $paquete is installed here and is left alone; remove it to test the package" >&2
  exit 1
fi

# Control fields and contents.
depende=$(dpkg-deb -f "$deb" Depends)
nombres=$(tr ',|' '\n\n' <<< "$depende" | sed 's/(.*//; s/[[:space:]]//g' | grep -v '^$' | sort -u)
igual "no development package in Depends ($depende)" "" "$(grep -E -- '-dev$' <<< "$nombres" | tr '\n' ' ')"
# Loaded at run time, so no library link names them.
for p in tdsodbc qt6-qpa-plugins; do
  igual "Depends names $p" "$p" "$(grep -x -- "$p" <<< "$nombres")"
done
contenido=$(dpkg-deb -c "$deb" | awk '{ print $NF }')
igual "nothing under /etc" "" "$(grep '^\./etc' <<< "$contenido" | tr '\n' ' ')"
igual "no conffiles" "" "$(dpkg-deb -I "$deb" | grep -w conffiles)"
igual "programs in /usr/bin" "./usr/bin/ActualizaZEFI2_9_6_1 ./usr/bin/zefi-cifra" \
  "$(grep '^\./usr/bin/.' <<< "$contenido" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')"

# lintian at its most exacting; what is only information is shown.
if salida=$(lintian --pedantic --display-info --fail-on error,warning "$deb" 2>&1); then
  bien "lintian --pedantic: no error or warning"
  [ -z "$salida" ] || sed 's/^/  /' <<< "$salida"
else
  falla "lintian --pedantic" "$salida"
fi
# The programs' debug symbols, stripped from them, stay in the build tree.
for p in ActualizaZEFI2_9_6_1 zefi-cifra; do
  igual "debug symbols of $p in $build/simbolos" "$build/simbolos/$p.debug" \
    "$(ls "$build/simbolos/$p.debug" 2>/dev/null)"
done

# Install; lists that are out of date are refreshed once.
if ! $sudo_ apt-get install -y -qq "$deb" > "$build/apt.out" 2>&1; then
  $sudo_ apt-get update -qq
  $sudo_ apt-get install -y -qq "$deb" > "$build/apt.out" 2>&1 || { cat "$build/apt.out" >&2; exit 1; }
fi
quita() { $sudo_ apt-get purge -y -qq "$paquete" > /dev/null 2>&1 || true; }
trap quita EXIT
bien "apt-get install $(basename "$deb")"

# Every library that the installed programs link: found, and shipped by a
# package that the package depends on, directly or not.
cierre=$(apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts \
  --no-breaks --no-replaces --no-enhances "$paquete" 2>/dev/null | grep -v '^ ' | sed 's/:.*//' | sort -u)
programas=$(dpkg -L "$paquete" | grep '^/usr/bin/.')
declare -A libs_de dueno
for p in $programas; do
  salida=$(ldd "$p" 2>&1)
  igual "$p: every library found" "" "$(grep 'not found' <<< "$salida")"
  libs_de[$p]=$(awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }' <<< "$salida" | sort -u)
done
# A file is registered under its own path or, with /usr merged, the other
# one; one dpkg -S for all of them, as each call reads the whole database.
variantes() { printf '%s\n' "$1" "$(readlink -f "$1")" "/usr${1#/usr}" "${1#/usr}"; }
while IFS= read -r linea; do
  dueno[${linea##*: }]=${linea%%[:,]*}
done < <(for p in $programas; do for lib in ${libs_de[$p]}; do variantes "$lib"; done; done | sort -u |
           xargs dpkg -S 2>/dev/null | grep -v '^diversion')
for p in $programas; do
  fuera=() n=0
  for lib in ${libs_de[$p]}; do
    n=$((n + 1)) de=
    for v in $(variantes "$lib"); do [ -n "$de" ] || de=${dueno[$v]:-}; done
    if [ -z "$de" ]; then fuera+=("$lib (no package)"); elif ! grep -qx -- "$de" <<< "$cierre"; then fuera+=("$lib ($de)"); fi
  done
  igual "$p: each of its $n libraries comes from a dependency" "" "${fuera[*]}"
done

if ((fallos)); then echo "$fallos check(s) failed"; exit 1; fi

# The clean run, with the installed program and zefi-cifra.
instalados=$(dirname "$(grep '/ActualizaZEFI2_9_6_1$' <<< "$programas")")
LC_ALL=C.UTF-8 bash "$raiz/tests/e2e/corrida_limpia.sh" --bin "$build/bin" --programas "$instalados" \
  --dir "$build/tests/e2e/corrida_limpia_instalada"
