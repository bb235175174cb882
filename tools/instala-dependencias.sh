#!/usr/bin/env bash
# Installs the Debian packages that building, testing and the demo need.
# Runs apt-get only when something is missing, and `apt-get update` once.
set -euo pipefail

paquetes=(
  cmake ninja-build g++ pkg-config          # build
  qt6-base-dev                              # Qt 6: Core, Widgets, Test
  unixodbc-dev tdsodbc freetds-bin          # ODBC driver manager, FreeTDS driver, bsqldb
  libsodium-dev                             # the cipher
  libgtest-dev libgmock-dev                 # tests
  xvfb xauth xdotool imagemagick            # window tests, end-to-end runs, screenshots
  fonts-dejavu-core                         # a sans-serif font when Verdana is absent
  clang libclang-rt-14-dev                  # fuzzers (libFuzzer)
  procps                                    # pgrep/pkill in the end-to-end scripts
  dpkg-dev                                  # dpkg-shlibdeps: the Debian package's library dependencies
  mandoc desktop-file-utils                 # checks of the manual pages and the desktop entry
  g++-mingw-w64-i686-posix mingw-w64-tools # the Windows program, cross-built for 32-bit Windows
  wine64 wine wine32:i386                   # ...and run under Wine (wow64) in its tests
  tdsodbc:i386                              # FreeTDS for the 32-bit program's odbc32 under Wine
  zip                                       # the Windows download
  locales                                   # localedef's sources: the tests make es_ES for Wine's code page
  lintian                                   # the Debian package's check
)

# The 32-bit Windows program runs in a 32-bit Wine, which needs i386 packages.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  [ "$(id -u)" -eq 0 ] && dpkg --add-architecture i386 || sudo dpkg --add-architecture i386
fi

faltan=()
for p in "${paquetes[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    faltan+=("$p")
  fi
done

if ((${#faltan[@]})); then
  echo "Installing: ${faltan[*]}"
  sudo_=""
  [ "$(id -u)" -eq 0 ] || sudo_=sudo
  export DEBIAN_FRONTEND=noninteractive
  $sudo_ apt-get update -qq
  $sudo_ apt-get install -y -qq --no-install-recommends "${faltan[@]}" >/dev/null
fi

# tdsodbc registers the driver as [FreeTDS]; make sure it is there.
if ! odbcinst -q -d 2>/dev/null | grep -q '^\[FreeTDS\]'; then
  lib=$(dpkg -L tdsodbc | grep -m1 'libtdsodbc.so$')
  printf '[FreeTDS]\nDescription=FreeTDS\nDriver=%s\n' "$lib" > /tmp/freetds-odbcinst.ini
  ${sudo_:-} odbcinst -i -d -f /tmp/freetds-odbcinst.ini >/dev/null
fi
