#!/usr/bin/env bash
# Installs the Debian packages that building, testing and the demo need.
# Runs apt-get only when something is missing, and `apt-get update` once.
set -euo pipefail

paquetes=(
  cmake ninja-build g++ pkg-config          # build
  qt6-base-dev                              # Qt 6: Core, Widgets, Test
  unixodbc-dev tdsodbc freetds-bin          # ODBC driver manager, FreeTDS driver, bsqldb
  libsodium-dev                             # the cipher
  libxcb1-dev                               # the display, tried before Qt opens it
  libgtest-dev libgmock-dev                 # tests
  xvfb xauth xdotool imagemagick            # window tests, end-to-end runs, screenshots
  fonts-dejavu-core                         # a sans-serif font when Verdana is absent
  clang libclang-rt-14-dev                  # fuzzers (libFuzzer)
  procps                                    # pgrep/pkill in the end-to-end scripts
  dpkg-dev                                  # dpkg-shlibdeps: the Debian package's library dependencies
  mandoc desktop-file-utils                 # checks of the manual pages and the desktop entry
  g++-mingw-w64-i686-posix mingw-w64-tools # the Windows program, cross-built for 32-bit Windows
  wine64 wine                               # ...and run under Wine in its tests
  zip unzip patch                           # the Windows download; our changes to its Qt
  osslsigncode openssl                      # the download's signatures, checked with a test certificate
  locales                                   # localedef's sources: the tests make es_ES for Wine's code page
  lintian                                   # the Debian package's check
  valgrind bc time                          # benchmarks: callgrind's instruction counts, ratios, peak memory
  ansible-core                              # the shipped playbook, run in its test
)

# The 32-bit Windows program runs under Wine's 32-bit loader (wine32:i386),
# with FreeTDS for its odbc32 (tdsodbc:i386, and libodbc2:i386, which it
# does not pull in). Where the kernel runs no 32-bit x86 code, that loader
# runs through qemu-user (tools/qemu-i386.sh): installed once, registered
# with binfmt_misc at every start, since the registration does not survive
# a restart. ZEFI_I386=qemu takes that way on any kernel.
sudo_=""
[ "$(id -u)" -eq 0 ] || sudo_=sudo
aqui=$(dirname "$0")
if [ "${ZEFI_I386:-}" = qemu ] || ! bash "$aqui/ejecuta-i386.sh"; then
  if [ "${ZEFI_I386:-}" = qemu ]; then
    echo "ZEFI_I386=qemu: 32-bit x86 programs run through qemu-user."
  else
    echo "This kernel does not run 32-bit x86 programs: they run through qemu-user."
  fi
  bash "$aqui/qemu-i386.sh" instala
  bash "$aqui/qemu-i386.sh" registra
  bash "$aqui/ejecuta-i386.sh" ||
    { echo "instala-dependencias: 32-bit x86 programs do not run even through qemu-user." >&2; exit 1; }
fi
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo_ dpkg --add-architecture i386
fi
paquetes+=(wine32:i386 libodbc2:i386 tdsodbc:i386)

faltan=()
for p in "${paquetes[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    faltan+=("$p")
  fi
done

if ((${#faltan[@]})); then
  echo "Installing: ${faltan[*]}"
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
