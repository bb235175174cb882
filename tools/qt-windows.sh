#!/usr/bin/env bash
# Builds, once, the static Qt that the Windows program links: Debian's own
# qt6-base source at the version of the host's Qt (whose moc, rcc and uic
# serve as host tools), Core, Gui and Widgets only, for MinGW-w64. It goes
# to a cache folder outside the clone and is reused while the recipe number
# below and the toolchain are unchanged. Prints the Qt prefix as its last line.
#
#   ZEFI_QT_WINDOWS  the cache folder (default ~/.cache/actualizazefi/qt-windows)
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cache=${ZEFI_QT_WINDOWS:-${XDG_CACHE_HOME:-$HOME/.cache}/actualizazefi/qt-windows}
version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
receta=3  # raise it when a change below changes what gets built
huella=$( (echo "$receta"; cat "$raiz/cmake/mingw-w64.cmake" "$raiz"/tools/qt-windows/*.patch) | sha256sum | cut -c1-16)
prefijo="$cache/qt-$version-$huella"
if [ -f "$prefijo/listo" ]; then
  echo "$prefijo"
  exit 0
fi

obra="$cache/obra"
rm -rf "$obra"
mkdir -p "$obra/apt/lists/partial" "$obra/apt/partes"
trap 'rm -rf "$obra"' EXIT

# The source package through the machine's own Debian archive: the deb
# entries of its sources as deb-src, in a private list so that the
# machine's apt state is untouched. apt checks the files against the
# archive's signed index.
shopt -s nullglob
for f in /etc/apt/sources.list.d/*.sources; do
  grep -q debian-archive-keyring "$f" || continue
  sed 's/^Types:.*\bdeb\b.*$/Types: deb-src/' "$f" > "$obra/apt/partes/$(basename "$f")"
done
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] && sed -n 's/^deb \(.*debian.*\)$/deb-src \1/p' "$f" > "$obra/apt/partes/$(basename "$f")"
done
apt_=(apt-get -q -o Dir::Etc::sourcelist=/dev/null -o "Dir::Etc::sourceparts=$obra/apt/partes"
      -o "Dir::State::Lists=$obra/apt/lists" -o APT::Sandbox::User=root)
"${apt_[@]}" update >/dev/null
(cd "$obra" && "${apt_[@]}" source --download-only "qt6-base=$version" >/dev/null)
dpkg-source -x --skip-debianization "$obra"/qt6-base_*.dsc "$obra/fuente" >/dev/null

# Debian's tarball lacks the tablet (wintab) header, and two guards of the
# Windows platform plugin assume features that this build leaves out.
plugin="$obra/fuente/src/plugins/platforms/windows"
guarda() { # file, text, replacement: each must apply
  grep -qF -- "$2" "$1" || { echo "qt-windows: '$2' not found in $1" >&2; exit 1; }
  sed -i "s/$(printf '%s' "$2" | sed 's/[][\.*^$/]/\\&/g')/$3/g" "$1"
}
guarda "$plugin/CMakeLists.txt" "CONDITION QT_FEATURE_tabletevent" "CONDITION FALSE"
for f in qwindowscontext.cpp qwindowspointerhandler.cpp qwindowspointerhandler.h; do
  guarda "$plugin/$f" "QT_CONFIG(tabletevent)" "0"
done
guarda "$plugin/qwindowswindow.cpp" "#if QT_CONFIG(dynamicgl)" "#if QT_CONFIG(dynamicgl) \&\& QT_CONFIG(opengl)"
guarda "$plugin/qwindowsintegration.cpp" "#if QT_CONFIG(directwrite3)" "#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)"

# Our own changes to Qt, each a patch in tools/qt-windows/ that must apply.
for parche in "$raiz"/tools/qt-windows/*.patch; do
  patch -d "$obra/fuente" -p1 --forward --quiet < "$parche"
done

mkdir -p "$prefijo"
cp "$raiz/cmake/mingw-w64.cmake" "$prefijo/mingw-w64.cmake"
lanzador=()
if command -v ccache >/dev/null; then
  lanzador=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
apagadas=(sql network dbus opengl printsupport testlib concurrent xml vulkan direct2d freetype jpeg gif icu
          system_zlib system_pcre2 system_png system_harfbuzz system_doubleconversion)
cmake -S "$obra/fuente" -B "$obra/build" -G Ninja -Wno-dev \
  -DCMAKE_TOOLCHAIN_FILE="$prefijo/mingw-w64.cmake" "${lanzador[@]}" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DQT_QMAKE_TARGET_MKSPEC=win32-g++ -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
  -DCMAKE_INSTALL_PREFIX="$prefijo" \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  $(printf -- '-DFEATURE_%s=OFF ' "${apagadas[@]}") >/dev/null
cmake --build "$obra/build"
cmake --install "$obra/build" >/dev/null
touch "$prefijo/listo"
echo "$prefijo"
