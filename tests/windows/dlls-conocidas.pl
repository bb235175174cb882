#!/usr/bin/perl
# Reads a Windows program's import table with objdump and fails on each DLL
# that the loader would take from the program's folder: one it imports when
# it starts that is neither a KnownDLL (the list beside this script) nor
# ntdll nor an API set. One line per such DLL, exit status 1.
#
#   dlls-conocidas.pl OBJDUMP PROGRAMA.exe LISTA.txt
use strict;
use warnings;

my ($objdump, $programa, $lista) = @ARGV;
die "uso: $0 OBJDUMP PROGRAMA.exe LISTA.txt\n" unless defined $lista;

my %conocida;
open(my $l, '<', $lista) or die "$lista: $!\n";
while (<$l>) {
  s/#.*//;
  $conocida{lc $1} = 1 if /^\s*(\S+)/;
}
close $l;
die "$lista: falta kernel32.dll\n" unless $conocida{'kernel32.dll'};

# "DLL Name: X" lines of the import table only: the section that
# "The Import Tables" opens, up to the next "The ..." heading.
open(my $o, '-|', $objdump, '-p', $programa) or die "$objdump: $!\n";
my ($enTabla, @dlls) = (0);
while (<$o>) {
  if (/^The /) { $enTabla = /^The Import Tables/; next; }
  push @dlls, lc $1 if $enTabla && /^\s*DLL Name:\s*(\S+)/;
}
close $o or die "$objdump -p $programa: salida $?\n";

my @fallos;
push @fallos, "$programa: no se leyo kernel32.dll en su tabla de importes" unless grep { $_ eq 'kernel32.dll' } @dlls;
for my $d (@dlls) {
  next if $conocida{$d} || $d eq 'ntdll.dll' || $d =~ /^(api|ext)-ms-/;
  push @fallos, "$programa importa $d al arrancar: no es una KnownDLL, y Windows la buscaria antes en la carpeta del programa";
}
print scalar(@dlls), " DLL importadas al arrancar: ", join(' ', @dlls), "\n";
print "$_\n" for @fallos;
exit(@fallos ? 1 : 0);
