#!/usr/bin/perl
# Reads a Windows program's resources back from its file, as Windows finds
# them, and checks each item of its manifest and version; one line per item
# that is wrong, exit status 1 when any is.
#
#   recursos.pl PROGRAMA.exe EMPRESA
use strict;
use warnings;
use Encode qw(decode);

my ($programa, $empresa) = @ARGV;
die "uso: $0 PROGRAMA.exe EMPRESA\n" unless defined $empresa;
open(my $f, '<:raw', $programa) or die "$programa: $!\n";
my $pe = do { local $/; <$f> };
close $f;

my @fallos;
sub exige { my ($bien, $que) = @_; push @fallos, $que unless $bien; }

my $cabecera = unpack('V', substr($pe, 0x3C, 4));
die "$programa: no es un programa PE\n" unless substr($pe, $cabecera, 4) eq "PE\0\0";
my ($maquina, $secciones, $tamOpcional, $caracteristicas) = unpack('v v x12 v v', substr($pe, $cabecera + 4, 20));
my $opcional = $cabecera + 24;
my $magia = unpack('v', substr($pe, $opcional, 2));
exige($maquina == 0x14c && $magia == 0x10b, 'un programa de 32 bits (i386, PE32)');
exige(!($caracteristicas & 0x20), 'sin IMAGE_FILE_LARGE_ADDRESS_AWARE');
my $subsistema = unpack('v', substr($pe, $opcional + 68, 2));
exige($subsistema == 2, 'subsistema de ventanas (GUI)');
# Terminal-server aware: on a Remote Desktop host, Windows then gives the
# program (and the components it loads) the system's Windows folder, not a
# per-user copy.
my $caracteristicasDll = unpack('v', substr($pe, $opcional + 70, 2));
exige($caracteristicasDll & 0x8000, 'IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE (--tsaware)');

my $directorios = $opcional + ($magia == 0x20b ? 112 : 96);
my ($rvaRecursos) = unpack('V', substr($pe, $directorios + 2 * 8, 4));
my @tabla;
for my $i (0 .. $secciones - 1) {
  my ($tamVirtual, $rva, $tamCrudo, $crudo) = unpack('x8 V V V V', substr($pe, $opcional + $tamOpcional + 40 * $i, 40));
  push @tabla, [$rva, ($tamVirtual > $tamCrudo ? $tamVirtual : $tamCrudo), $crudo];
}
sub desplazamiento {
  my ($rva) = @_;
  for my $s (@tabla) { return $rva - $s->[0] + $s->[2] if $rva >= $s->[0] && $rva < $s->[0] + $s->[1]; }
  die "$programa: RVA $rva fuera de las secciones\n";
}
my $raiz = $rvaRecursos ? desplazamiento($rvaRecursos) : 0;

# The data of resource type/id (first language), or undef.
sub recurso {
  my ($tipo, $id) = @_;
  return undef unless $rvaRecursos;
  my $dir = $raiz;
  for my $buscado ($tipo, $id, undef) {
    my ($nombrados, $numerados) = unpack('x12 v v', substr($pe, $dir, 16));
    my $hallado;
    for my $e (0 .. $nombrados + $numerados - 1) {
      my ($nombre, $destino) = unpack('V V', substr($pe, $dir + 16 + 8 * $e, 8));
      next if defined $buscado && ($nombre & 0x80000000 || $nombre != $buscado);
      $hallado = $destino;
      last;
    }
    return undef unless defined $hallado;
    if ($hallado & 0x80000000) { $dir = $raiz + ($hallado & 0x7FFFFFFF); next; }
    my ($rva, $tam) = unpack('V V', substr($pe, $raiz + $hallado, 8));
    return substr($pe, desplazamiento($rva), $tam);
  }
  return undef;
}

# --- Manifest (RT_MANIFEST 24, id 1) ---
my $manifiesto = recurso(24, 1);
exige(defined $manifiesto, 'manifiesto (RT_MANIFEST 1)');
$manifiesto //= '';
exige($manifiesto =~ /<requestedExecutionLevel\s+level="requireAdministrator"/, 'requireAdministrator');
exige($manifiesto =~ /name="Microsoft\.Windows\.Common-Controls"\s+version="6\.0\.0\.0"/s, 'Common Controls 6');
exige($manifiesto =~ m{<dpiAwareness[^>]*>\s*PerMonitorV2}, 'dpiAwareness PerMonitorV2');
exige($manifiesto =~ m{<dpiAware[^>]*>\s*true}, 'dpiAware');
exige($manifiesto =~ /supportedOS Id="\{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a\}"/, 'supportedOS Windows 10 y 11');
exige($manifiesto !~ /<activeCodePage/, 'sin activeCodePage');

# --- Icon group (RT_GROUP_ICON 14, id 1) ---
exige(defined recurso(14, 1), 'icono (RT_GROUP_ICON 1)');

# --- Version (RT_VERSION 16, id 1) ---
my $version = recurso(16, 1) // '';
exige(length $version, 'VERSIONINFO (RT_VERSION 1)');
my %textos;
my @fijo;
# One block: length, value length, type, key, value, children.
sub bloque {
  my ($pos, $padre) = @_;
  my ($largo, $largoValor, $tipo) = unpack('v v v', substr($version, $pos, 6));
  my $fin = $pos + $largo;
  my $p = $pos + 6;
  my $clave = '';
  while ((my $c = unpack('v', substr($version, $p, 2))) != 0) { $clave .= chr($c); $p += 2; }
  $p += 2;
  $p = ($p + 3) & ~3;
  if ($clave eq 'VS_VERSION_INFO') {
    @fijo = unpack('V13', substr($version, $p, 52));
    $p += $largoValor;
  } elsif ($tipo == 1 && $padre =~ /^[0-9A-Fa-f]{8}$/) {
    my $valor = decode('UTF-16LE', substr($version, $p, 2 * $largoValor));
    $valor =~ s/\0+$//;
    $textos{$clave} = $valor;
    $p += 2 * $largoValor;
  } else {
    $p += $tipo == 1 ? 2 * $largoValor : $largoValor;
  }
  $p = ($p + 3) & ~3;
  while ($p < $fin) {
    my $siguiente = bloque($p, $clave);
    last if $siguiente <= $p;
    $p = ($siguiente + 3) & ~3;
  }
  return $fin;
}
bloque(0, '') if length $version >= 6;
exige(@fijo && $fijo[0] == 0xFEEF04BD, 'VS_FIXEDFILEINFO');
exige(@fijo && $fijo[2] == 0x00020009 && $fijo[3] == 0x00060001, 'FILEVERSION 2,9,6,1');
exige(@fijo && $fijo[4] == 0x00020009 && $fijo[5] == 0x00060001, 'PRODUCTVERSION 2,9,6,1');
my %esperados = (
  FileVersion => '2.9.6.1',
  ProductVersion => '2.9.6.1',
  ProductName => 'ActualizaZEFI2_9_6_1',
  FileDescription => 'Actualizacion 2.9.6.1 Correciones a Programas Preaprobados',
  OriginalFilename => 'ActualizaZEFI2_9_6_1.exe',
  CompanyName => $empresa,
);
for my $clave (sort keys %esperados) {
  my $tiene = $textos{$clave};
  exige(defined $tiene && $tiene eq $esperados{$clave},
        "$clave \"$esperados{$clave}\" (tiene " . (defined $tiene ? "\"$tiene\"" : 'nada') . ')');
}

print STDERR "$programa: falta o no es: $_\n" for @fallos;
exit(@fallos ? 1 : 0);
