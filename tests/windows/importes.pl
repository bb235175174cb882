#!/usr/bin/perl
# Reads a Windows program's import table with objdump, and its delay-load
# descriptors (Descriptores.pm), and fails when it imports a function that
# Windows 10 1607 lacks (the list beside this script, with its source): the
# loader of Windows Server 2016 would refuse the program, or the first call
# of a delay-loaded one would end it. One line per such import, exit status
# 1.
#
#   importes.pl OBJDUMP NM PROGRAMA.exe LISTA.txt
use strict;
use warnings;
use FindBin;
use lib $FindBin::Bin;
use Descriptores;

my ($objdump, $nm, $programa, $lista) = @ARGV;
die "uso: $0 OBJDUMP NM PROGRAMA.exe LISTA.txt\n" unless defined $lista;

my %posterior;  # function name => "dll version"
open(my $l, '<', $lista) or die "$lista: $!\n";
while (<$l>) {
  s/#.*//;
  my ($dll, $funcion, $version) = split;
  next unless defined $version;
  $posterior{$funcion} = "$dll $version";
}
close $l;
die "$lista: ninguna funcion\n" unless %posterior;
die "$lista: falta SetProcessDpiAwarenessContext\n" unless $posterior{SetProcessDpiAwarenessContext};

# "DLL Name: X" opens a DLL's block; its lines "vma hint name" follow.
open(my $o, '-|', $objdump, '-p', $programa) or die "$objdump: $!\n";
my ($dll, %importes);
while (<$o>) {
  if (/^\s*DLL Name:\s*(\S+)/) { $dll = lc $1; next; }
  if (/^\s*$/ || /^\S/) { undef $dll; next; }
  next unless defined $dll;
  next if /Hint\/Ord|Member-Name/;
  push @{$importes{$dll}}, $1 if /^\s*[0-9a-f]+\s+\d+\s+(\S+)/i;
}
close $o or die "$objdump -p $programa: salida $?\n";
my (undef, @descriptores) = Descriptores::Lee($objdump, $nm, $programa);
my $diferidas = 0;
for my $d (@descriptores) {
  push @{$importes{lc $d->{dll}}}, map { $_->{nombre} } @{$d->{funciones}};
  $diferidas += @{$d->{funciones}};
}

my @fallos;
# USER32 and KERNEL32, which every Qt program imports, and the delay-loaded
# ODBC32 must be read, or the check would pass on an empty reading.
for my $requerida ('user32.dll', 'kernel32.dll', 'odbc32.dll') {
  push @fallos, "$programa: no se leyo ningun importe de $requerida" unless $importes{$requerida};
}
for my $d (sort keys %importes) {
  for my $f (@{$importes{$d}}) {
    push @fallos, "$programa importa $d!$f, que Windows 10 1607 no tiene (llego con $posterior{$f})"
      if $posterior{$f};
  }
}
my $cuenta = 0;
$cuenta += @{$importes{$_}} for grep { /^(user32|shcore|kernel32)\.dll$/ } keys %importes;
print "$cuenta importes de USER32, SHCORE y KERNEL32 revisados; $diferidas diferidos; ", scalar(keys %importes),
  " DLL en total\n";
print "$_\n" for @fallos;
exit(@fallos ? 1 : 0);
