#!/usr/bin/env bash
# The test cipher of the Windows test components (componentes-prueba.dll),
# for preparing and reading records in tests. It is no cipher: "PRUEBA:"
# and the upper-case hex of the text's UTF-8 bytes XOR the key's 32 bytes.
#
#   cifra-prueba.sh cifra|descifra KEY < text
set -euo pipefail
modo=$1 clave=$2
perl -e '
  my ($modo, $hex) = @ARGV;
  $hex =~ /\A[0-9a-f]{64}\z/ or die "cifra-prueba: the key must be 64 lowercase hex digits\n";
  my $k = pack("H*", $hex);
  local $/; my $t = <STDIN>;
  if ($modo eq "descifra") {
    $t =~ s/\r?\n\z//;
    $t =~ /\APRUEBA:((?:[0-9A-F]{2})*)\z/ or die "cifra-prueba: not a text of the test cipher\n";
    $t = pack("H*", $1);
  }
  my $o = join "", map { chr(ord(substr($t, $_, 1)) ^ ord(substr($k, $_ % 32, 1))) } 0 .. length($t) - 1;
  print $modo eq "descifra" ? $o : "PRUEBA:" . uc unpack("H*", $o);
' "$modo" "$clave"
