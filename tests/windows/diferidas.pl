#!/usr/bin/perl
# Reads the delay-load descriptors of a Windows program (found by their
# symbols) and fails on each function slot that does not start out pointing
# into the program's code: such a slot makes the function's first call jump
# there, which no test that does not call the function would see. One line
# per DLL, one per bad slot; exit status 1 on any bad slot or when the
# program has no delay-loaded DLL.
#
#   diferidas.pl OBJDUMP NM PROGRAMA.exe
use strict;
use warnings;

my ($objdump, $nm, $programa) = @ARGV;
die "uso: $0 OBJDUMP NM PROGRAMA.exe\n" unless defined $programa;

my ($base, @secciones);
open(my $o, '-|', $objdump, '-h', '-p', $programa) or die "$objdump: $!\n";
while (<$o>) {
  $base = hex $1 if /^ImageBase\s+([0-9a-f]+)/i;
  push @secciones, { nombre => $1, vma => hex $3, tam => hex $2, off => hex $5 }
    if /^\s*\d+\s+(\S+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s+([0-9a-f]+)/;
}
close $o or die "$objdump -h -p $programa: salida $?\n";
die "$programa: sin ImageBase\n" unless defined $base;
my ($texto) = grep { $_->{nombre} eq '.text' } @secciones;
die "$programa: sin .text\n" unless $texto;

open(my $f, '<:raw', $programa) or die "$programa: $!\n";
sub lee {
  my ($va, $n) = @_;
  for my $s (@secciones) {
    next unless $va >= $s->{vma} && $va + $n <= $s->{vma} + $s->{tam};
    seek($f, $s->{off} + $va - $s->{vma}, 0) or die;
    read($f, my $b, $n) == $n or die "$programa: no se pudo leer 0x", sprintf('%x', $va), "\n";
    return $b;
  }
  die sprintf("%s: 0x%x no esta en ninguna seccion\n", $programa, $va);
}
sub cadena {
  my ($va) = @_;
  my $s = '';
  while ((my $c = lee($va++, 1)) ne "\0") { $s .= $c; }
  return $s;
}

my @fallos;
my $dlls = 0;
open(my $n, '-|', $nm, $programa) or die "$nm: $!\n";
while (<$n>) {
  next unless /^([0-9a-f]+)\s+\S\s+__DELAY_IMPORT_DESCRIPTOR_/i;
  my ($atributos, $nombre, undef, $iat, $int) = unpack('V5', lee(hex $1, 20));
  my $dll = cadena($base + $nombre);
  $dlls++;
  push @fallos, "$dll: el descriptor no usa direcciones relativas" unless $atributos & 1;
  my $funciones = 0;
  for (my $i = 0;; $i++) {
    my ($nombreFuncion) = unpack('V', lee($base + $int + 4 * $i, 4));
    last unless $nombreFuncion;
    my ($inicial) = unpack('V', lee($base + $iat + 4 * $i, 4));
    my $funcion = $nombreFuncion & 0x80000000 ? '#' . ($nombreFuncion & 0xffff) : cadena($base + $nombreFuncion + 2);
    $funciones++;
    push @fallos, sprintf("%s!%s: su casilla empieza en 0x%x, fuera del codigo del programa: la primera llamada saltaria ahi",
                          $dll, $funcion, $inicial)
      unless $inicial >= $texto->{vma} && $inicial < $texto->{vma} + $texto->{tam};
  }
  print "$dll: $funciones funciones diferidas\n";
}
close $n or die "$nm $programa: salida $?\n";
push @fallos, "$programa: no difiere ninguna DLL" unless $dlls;
print "$_\n" for @fallos;
exit(@fallos ? 1 : 0);
