#!/usr/bin/env bash
# 32-bit x86 programs through user-mode emulation, for machines whose kernel
# runs 64-bit user code only: 32-bit Wine (the Windows program's tests) then
# runs through qemu-user, registered with binfmt_misc for i386 ELF files.
#
#   qemu-i386.sh instala   the bookworm-backports suite (a file of its own in
#                          /etc/apt/sources.list.d) and qemu-user from it
#   qemu-i386.sh registra  binfmt_misc mounted and qemu-i386 registered
#                          (flag F); safe to run again, and needed again
#                          after every restart
#   qemu-i386.sh quita     undoes both: the registration, qemu-user, the suite
#
# qemu-user must be version 10 or later: Debian 12's own 7.2 ignores
# MAP_FIXED_NOREPLACE, and every 32-bit Wine start then spends about a
# minute reserving its address space.
set -euo pipefail

fuente=/etc/apt/sources.list.d/zefi-bookworm-backports.sources
binfmt=/proc/sys/fs/binfmt_misc
qemu=/usr/bin/qemu-i386
version_minima=1:10
sudo_=""
[ "$(id -u)" -eq 0 ] || sudo_=sudo

instala() {
  if [ ! -f "$fuente" ]; then
    $sudo_ tee "$fuente" > /dev/null <<'SUITE'
# Added by ActualizaZEFI2_9_6_1's tools/qemu-i386.sh for qemu-user 10:
# `bash tools/qemu-i386.sh quita` removes it again.
Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SUITE
  fi
  local v
  v=$(dpkg-query -W -f='${Version}' qemu-user 2>/dev/null || true)
  if [ -z "$v" ] || ! dpkg --compare-versions "$v" ge "$version_minima"; then
    echo "Installing qemu-user from bookworm-backports"
    export DEBIAN_FRONTEND=noninteractive
    $sudo_ apt-get update -qq
    $sudo_ apt-get install -y -qq --no-install-recommends -t bookworm-backports qemu-user > /dev/null
    v=$(dpkg-query -W -f='${Version}' qemu-user 2>/dev/null || true)
  fi
  if [ -z "$v" ] || ! dpkg --compare-versions "$v" ge "$version_minima"; then
    echo "qemu-i386: qemu-user ${v:-(none)} is older than version 10; 32-bit Wine cannot run well under it." >&2
    exit 1
  fi
  [ -x "$qemu" ] || { echo "qemu-i386: qemu-user $v has no $qemu" >&2; exit 1; }
}

# ELF, 32-bit, little-endian, an executable or shared object, i386.
magia='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mascara='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

registra() {
  [ -x "$qemu" ] || { echo "qemu-i386: $qemu is missing; run: bash $0 instala" >&2; exit 1; }
  [ -e "$binfmt/register" ] || $sudo_ mount -t binfmt_misc binfmt_misc "$binfmt"
  if [ -e "$binfmt/qemu-i386" ]; then
    # Ours already, enabled, with the interpreter opened at registration.
    if grep -qx enabled "$binfmt/qemu-i386" && grep -qx "interpreter $qemu" "$binfmt/qemu-i386" &&
       grep -q '^flags: .*F' "$binfmt/qemu-i386"; then
      return 0
    fi
    echo -1 | $sudo_ tee "$binfmt/qemu-i386" > /dev/null
  fi
  printf ':qemu-i386:M::%s:%s:%s:F' "$magia" "$mascara" "$qemu" | $sudo_ tee "$binfmt/register" > /dev/null
}

quita() {
  [ ! -e "$binfmt/qemu-i386" ] || echo -1 | $sudo_ tee "$binfmt/qemu-i386" > /dev/null
  if dpkg-query -W -f='${Status}' qemu-user 2>/dev/null | grep -q 'install ok installed'; then
    $sudo_ apt-get remove -y -qq qemu-user > /dev/null
  fi
  if [ -f "$fuente" ]; then
    $sudo_ rm -f "$fuente"
    $sudo_ apt-get update -qq
  fi
}

case ${1:-} in
  instala) instala ;;
  registra) registra ;;
  quita) quita ;;
  *) echo "uso: $0 instala|registra|quita" >&2; exit 2 ;;
esac
