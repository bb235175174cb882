#!/usr/bin/perl
# Writes the reference copies of the eight embedded update texts, one file
# per text, from the markdown document that describes them (the section
# "Embedded update script"), never from the program:
#
#   perl tools/textos-referencia.pl DOCUMENTO.md tests/scripts/textos
#
# The literal lines are taken as quoted there; the two texts that the
# document gives as lists (the 264 cession pairs and the 41 single-tariff
# lines) are put together by its own rules. Every file is checked against
# what the document states about it (lines, length, line ends, trailing
# blanks, sums of 100.00) before it is written. The web server's address
# stands as @SERVIDOR_WEB@; the test puts the build's address in its place.
use strict;
use warnings;

my ($documento, $destino) = @ARGV;
die "uso: $0 DOCUMENTO.md CARPETA\n" unless defined $destino;
my $marcador = '@SERVIDOR_WEB@';
my $crlf = "\r\n";

open(my $fh, '<', $documento) or die "$documento: $!\n";
my $todo = do { local $/; <$fh> };
close $fh;
my ($seccion) = $todo =~ /^# [^\n]*Embedded update script\n(.*?)(?=^# |\z)/ms
  or die "no section \"Embedded update script\" in $documento\n";

# The one-line texts: **`Nombre`** is the single line "...".
my %textos;
while ($seccion =~ /^\*\*`(\w+)`\*\* is the single line "([^"]*)"/mg) {
  $textos{$1} = $2;
}

# The two ACTPRINCIPAL texts: four numbered lines.
{
  my ($lista) = $seccion =~ /have four lines each, in this order:\n\n(.*?)\n\n/s
    or die "no ACTPRINCIPAL lines\n";
  my @items = $lista =~ /^\d+\. (.*)$/mg;
  die "ACTPRINCIPAL: " . scalar(@items) . " lines, not 4\n" unless @items == 4;
  my ($borra) = $items[0] =~ /^"([^"]*)"/;
  my ($go) = $items[1] =~ /^"([^"]*)"/;
  my ($inserta) = $items[2] =~ /^The INSERT line: "([^"]*)" followed by the download folder URL/
    or die "no INSERT line\n";
  my ($dos) = $items[2] =~ /followed by "([^"]*)" in `ScriptActPrincipalDos`/ or die "no end for Dos\n";
  my ($uno) = $items[2] =~ /by "([^"]*)" in `ScriptActPrincipalUno`/ or die "no end for Uno\n";
  my ($fin) = $items[3] =~ /^"([^"]*)"/;
  my ($ruta) = $seccion =~ /followed by the path "([^"]*)"/ or die "no download path\n";
  my $url = $marcador . $ruta;
  $textos{ScriptActPrincipalDos} = join($crlf, $borra, $go, $inserta . $url . $dos, $fin);
  $textos{ScriptActPrincipalUno} = join($crlf, $borra, $go, $inserta . $url . $uno, $fin);
}

# ScriptPrcCesion: the first pair, then every row changes the fund code
# (between the last two quotes of both lines) and the INSERT's third and
# fourth values.
{
  my ($par) = $seccion =~ /The pair of the first fund code reads:\n\n(.*?)\n\n/s or die "no first pair\n";
  my @lineas = $par =~ /^- "([^"]*)"/mg;
  die "first pair: " . scalar(@lineas) . " lines\n" unless @lineas == 2;
  my ($borra, $inserta) = @lineas;
  my ($filas) = $seccion =~ /^The 264 rows,[^\n]*\n\n(.*?)\n\n/ms or die "no cession rows\n";
  my @filas;
  while ($filas =~ /(\d{4}) (\d\d\.\d\d)\/(\d\d\.\d\d)/g) { push @filas, [$1, $2, $3]; }
  die "cession rows: " . scalar(@filas) . ", not 264\n" unless @filas == 264;
  my ($cabeza, $valores, $cola) = $inserta =~ /^(.*VALUES \()(.*)(\) )$/ or die "INSERT without VALUES\n";
  my @v = split /, /, $valores;
  die "INSERT values: " . scalar(@v) . "\n" unless @v == 8;
  my $texto = '';
  my $anterior = '';
  for my $f (@filas) {
    my ($fondo, $primero, $segundo) = @$f;
    die "codes not ascending at $fondo\n" unless $fondo gt $anterior;
    $anterior = $fondo;
    my ($a, $b) = ($primero =~ tr/.//dr, $segundo =~ tr/.//dr);
    die "$fondo: $primero + $segundo is not 100.00\n" unless $a + $b == 10000;
    (my $d = $borra) =~ s/'[^']*'( ?)$/'$fondo'$1/ or die "no code in DELETE\n";
    my @w = @v;
    @w[2, 3] = ($primero, $segundo);
    $w[7] = "'$fondo'";
    my $par = $d . $crlf . $cabeza . join(', ', @w) . $cola . $crlf;
    die "$fondo: pair of " . length($par) . " characters, not 200\n" unless length($par) == 200;
    $texto .= $par;
  }
  $textos{ScriptPrcCesion} = $texto;
}

# ScriptFondosTarifaUnica: numbered lines 1-21 and 63-66, the INSERT lines
# 22-62 from the first one and the list of fund codes.
{
  my %numeradas;
  while ($seccion =~ /^(\d+)\. "([^"]*)"/mg) { $numeradas{$1} = $2 if $1 <= 21 || $1 >= 63; }
  my ($modelo) = $seccion =~ /all of the form of the first one, "([^"]*)"/ or die "no INSERT model\n";
  my ($lista) = $seccion =~ /The fund codes, in the order of the lines: ([\d, ]+)\./ or die "no fund codes\n";
  my @fondos = split /, /, $lista;
  die "single tariff: " . scalar(@fondos) . " codes, not 41\n" unless @fondos == 41;
  my %vistos;
  $vistos{$_}++ and die "code $_ twice\n" for @fondos;
  die "the model is not the first code's line\n" unless $modelo =~ /'$fondos[0]'/;
  my @lineas = map { $numeradas{$_} // die "no line $_\n" } 1 .. 21;
  push @lineas, map { $modelo =~ s/'\d{4}'/'$_'/r } @fondos;
  push @lineas, map { $numeradas{$_} // die "no line $_\n" } 63 .. 66;
  $textos{ScriptFondosTarifaUnica} = join($crlf, @lineas);
}

# What the document's table and general form say of each text.
my %tabla;
while ($seccion =~ /^\| `(\w+)` \| [^|]* \| (\d+)[^|]* \| ([\d,]+)( plus the length of the download folder URL)? \|$/mg) {
  $tabla{$1} = { lineas => $2, largo => $3 =~ tr/,//dr, url => defined $4 };
}
die "table: " . scalar(keys %tabla) . " texts, not 8\n" unless keys %tabla == 8;

for my $nombre (sort keys %tabla) {
  my $texto = $textos{$nombre} // die "no text $nombre\n";
  my $t = $tabla{$nombre};
  my $largo = length($texto);
  $largo -= length($1) if $t->{url} && $texto =~ /(\Q$marcador\E[^']*)'/;  # 154 plus the URL
  die "$nombre: $largo characters, not $t->{largo}\n" unless $largo == $t->{largo};
  die "$nombre: not 7-bit text\n" if $texto =~ /[^\x00-\x7f]/;
  my $termina = $nombre eq 'ScriptPrcCesion';
  die "$nombre: line end at its end\n" if ($texto =~ /\r\n\z/ ? 1 : 0) != ($termina ? 1 : 0);
  my @lineas = split /\r\n/, $texto, -1;
  pop @lineas if $termina;
  die "$nombre: " . scalar(@lineas) . " lines, not $t->{lineas}\n" unless @lineas == $t->{lineas};
  for my $i (0 .. $#lineas) {
    my $l = $lineas[$i];
    die "$nombre: stray CR or LF\n" if $l =~ /[\r\n]/;
    if (@lineas == 1) {
      die "$nombre: one-line text ends in a blank\n" if $l =~ / $/;
    } elsif (!($l eq 'GO' && $i == $#lineas && $nombre =~ /^ScriptActPrincipal/)) {
      die "$nombre: line " . ($i + 1) . " does not end in exactly one blank\n" unless $l =~ /[^ ] $/;
    }
  }
}

# Nothing is written unless all eight passed.
mkdir $destino unless -d $destino;
for my $nombre (sort keys %tabla) {
  open(my $out, '>:raw', "$destino/$nombre.sql") or die "$destino/$nombre.sql: $!\n";
  print $out $textos{$nombre};
  close $out or die "$destino/$nombre.sql: $!\n";
  print "$nombre.sql: ", length($textos{$nombre}), " bytes\n";
}
