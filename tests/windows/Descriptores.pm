# Reads the delay-load descriptors of a Windows program, found by their
# symbols (__DELAY_IMPORT_DESCRIPTOR_*, as dlltool's delay-load libraries
# name them): GNU ld leaves the image's delay-import directory empty, so
# objdump -p does not list them. Shared by diferidas.pl and importes.pl.
package Descriptores;
use strict;
use warnings;

# Lee(OBJDUMP, NM, PROGRAMA): the .text section ({vma, tam}) and a list of
# descriptors, each {dll, atributos, funciones => [{nombre, inicial}]}:
# a function's name ("#N" for an ordinal) and its slot's initial value.
sub Lee {
  my ($objdump, $nm, $programa) = @_;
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
  my $lee = sub {
    my ($va, $n) = @_;
    for my $s (@secciones) {
      next unless $va >= $s->{vma} && $va + $n <= $s->{vma} + $s->{tam};
      seek($f, $s->{off} + $va - $s->{vma}, 0) or die;
      read($f, my $b, $n) == $n or die "$programa: no se pudo leer 0x", sprintf('%x', $va), "\n";
      return $b;
    }
    die sprintf("%s: 0x%x no esta en ninguna seccion\n", $programa, $va);
  };
  my $cadena = sub {
    my ($va) = @_;
    my $s = '';
    while ((my $c = $lee->($va++, 1)) ne "\0") { $s .= $c; }
    return $s;
  };

  my @descriptores;
  open(my $n, '-|', $nm, $programa) or die "$nm: $!\n";
  while (<$n>) {
    next unless /^([0-9a-f]+)\s+\S\s+__DELAY_IMPORT_DESCRIPTOR_/i;
    my ($atributos, $nombre, undef, $iat, $int) = unpack('V5', $lee->(hex $1, 20));
    my %d = (dll => $cadena->($base + $nombre), atributos => $atributos, funciones => []);
    for (my $i = 0;; $i++) {
      my ($nombreFuncion) = unpack('V', $lee->($base + $int + 4 * $i, 4));
      last unless $nombreFuncion;
      my ($inicial) = unpack('V', $lee->($base + $iat + 4 * $i, 4));
      push @{$d{funciones}}, {
        nombre => $nombreFuncion & 0x80000000 ? '#' . ($nombreFuncion & 0xffff) : $cadena->($base + $nombreFuncion + 2),
        inicial => $inicial,
      };
    }
    push @descriptores, \%d;
  }
  close $n or die "$nm $programa: salida $?\n";
  return ({ vma => $texto->{vma}, tam => $texto->{tam} }, @descriptores);
}

1;
