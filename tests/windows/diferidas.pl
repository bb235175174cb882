#!/usr/bin/perl
# Reads the delay-load descriptors of a Windows program (Descriptores.pm)
# and fails on each function slot that does not start out pointing into
# the program's code: such a slot makes the function's first call jump
# there, which no test that does not call the function would see. One line
# per DLL, one per bad slot; exit status 1 on any bad slot or when the
# program has no delay-loaded DLL.
#
#   diferidas.pl OBJDUMP NM PROGRAMA.exe
use strict;
use warnings;
use FindBin;
use lib $FindBin::Bin;
use Descriptores;

my ($objdump, $nm, $programa) = @ARGV;
die "uso: $0 OBJDUMP NM PROGRAMA.exe\n" unless defined $programa;

my ($texto, @descriptores) = Descriptores::Lee($objdump, $nm, $programa);
my @fallos;
for my $d (@descriptores) {
  push @fallos, "$d->{dll}: el descriptor no usa direcciones relativas" unless $d->{atributos} & 1;
  for my $f (@{$d->{funciones}}) {
    push @fallos, sprintf("%s!%s: su casilla empieza en 0x%x, fuera del codigo del programa: la primera llamada saltaria ahi",
                          $d->{dll}, $f->{nombre}, $f->{inicial})
      unless $f->{inicial} >= $texto->{vma} && $f->{inicial} < $texto->{vma} + $texto->{tam};
  }
  print "$d->{dll}: ", scalar @{$d->{funciones}}, " funciones diferidas\n";
}
push @fallos, "$programa: no difiere ninguna DLL" unless @descriptores;
print "$_\n" for @fallos;
exit(@fallos ? 1 : 0);
