#!/usr/bin/env bash
# Exit 0 when this kernel runs 32-bit x86 programs (the 32-bit Wine loader
# needs it), 1 when not: some virtual machines give only 64-bit user code,
# and an i386 execve then fails with ENOEXEC. Needs only binutils.
set -uo pipefail
obra=$(mktemp -d)
trap 'rm -rf "$obra"' EXIT
printf '.globl _start\n_start:\n movl $1, %%eax\n xorl %%ebx, %%ebx\n int $0x80\n' > "$obra/x.s"
as --32 -o "$obra/x.o" "$obra/x.s" 2>/dev/null && ld -m elf_i386 -o "$obra/x" "$obra/x.o" 2>/dev/null || exit 1
"$obra/x" 2>/dev/null
