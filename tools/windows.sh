#!/usr/bin/env bash
# Cross-builds the Windows program into build-windows/ with MinGW-w64 and the
# static Qt of tools/qt-windows.sh (built once into its cache), and with
# --pruebas runs its tests under Wine: the components' layer against the
# test COM servers, and the program end to end against the stand-in of the
# Linux build in build/ (which must be built). With --paquete it also makes
# the download to hand over, build-windows/ActualizaZEFI2_9_6_1-2.9.6.1-windows-x86.zip:
# the program, LEAME.txt and SHA256SUMS, the same bytes from the same sources,
# and beside it SHA256SUMS with the zip's own sum, which a copy inside the zip
# could not vouch for. Given a code-signing certificate, the program is
# signed (Authenticode, with osslsigncode) before it is packed, and the zip
# gets a detached signature beside it (.p7s, CMS). With --pruebas as well,
# both are verified, signed with that certificate or, without one, with a
# test certificate made for the run; a signature that cannot be made or
# does not verify fails the run.
#
#   windows.sh [--pruebas] [--paquete]
#
#   ZEFI_FIRMA_CERTIFICADO  the signing certificate (PEM, its chain after it)
#   ZEFI_FIRMA_CLAVE        its private key (PEM, without a passphrase)
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
pruebas=0
paquete=0
for opcion in "$@"; do
  case $opcion in
    --pruebas) pruebas=1 ;;
    --paquete) paquete=1 ;;
    *) echo "uso: $0 [--pruebas] [--paquete]" >&2; exit 2 ;;
  esac
done

qt=$(bash "$raiz/tools/qt-windows.sh" | tail -1)
lanzador=()
if command -v ccache >/dev/null; then
  lanzador=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$raiz" -B "$raiz/build-windows" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release "${lanzador[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" -DQT_HOST_PATH=/usr \
  -DZEFI_BIN_LINUX="$raiz/build/bin" > /dev/null
cmake --build "$raiz/build-windows" -j2
programa=$raiz/build-windows/bin/ActualizaZEFI2_9_6_1.exe
echo "Windows program: $programa"
if ((pruebas)); then
  # The program and its test components are 32-bit: Wine runs them where
  # the kernel runs 32-bit x86 code, or through qemu-user where
  # tools/instala-dependencias.sh registered it.
  if ! bash "$raiz/tools/ejecuta-i386.sh"; then
    echo "windows.sh: 32-bit x86 programs do not run here, so neither do the Windows tests;" \
      "tools/instala-dependencias.sh sets up qemu-user for them." >&2
    exit 1
  fi
  ctest --test-dir "$raiz/build-windows" --output-on-failure
fi

# The download: the program, LEAME.txt and SHA256SUMS with fixed dates,
# modes and order, so that the same sources give the same bytes.
empaqueta() {  # empaqueta ZIP
  local zip=$1 dentro=$raiz/build-windows/paquete
  rm -rf "$dentro" "$zip"
  mkdir -p "$dentro"
  # strip writes the time into the program's header unless told one.
  local fecha=1381190400 # 2013-10-08 00:00 UTC
  SOURCE_DATE_EPOCH=$fecha i686-w64-mingw32-strip -o "$dentro/ActualizaZEFI2_9_6_1.exe" "$programa"
  if [ -n "$certificado" ]; then
    # A fixed signing time (and no time-stamp server, which is not reached
    # from here): the same bytes when made again.
    if ! osslsigncode sign -certs "$certificado" -key "$clave" -h sha256 -n ActualizaZEFI2_9_6_1 -time "$fecha" \
      -in "$dentro/ActualizaZEFI2_9_6_1.exe" -out "$dentro/firmado.exe" > "$raiz/build-windows/firma.log" 2>&1; then
      echo "windows.sh: osslsigncode could not sign the program (an osslsigncode without -time cannot fix" \
        "the signing time); see build-windows/firma.log" >&2
      exit 1
    fi
    mv "$dentro/firmado.exe" "$dentro/ActualizaZEFI2_9_6_1.exe"
  fi
  # For Notepad: CR LF line ends.
  sed 's/$/\r/' "$raiz/packaging/windows/LEAME.txt" > "$dentro/LEAME.txt"
  (cd "$dentro" && sha256sum ActualizaZEFI2_9_6_1.exe LEAME.txt > SHA256SUMS)
  chmod 644 "$dentro"/*
  touch -d "@$fecha" "$dentro"/*
  (cd "$dentro" && TZ=UTC zip -X -D -q -9 "$zip" ActualizaZEFI2_9_6_1.exe LEAME.txt SHA256SUMS)
  (cd "$(dirname "$zip")" && sha256sum "$(basename "$zip")" > "$(dirname "$zip")/SHA256SUMS")
  rm -f "$zip.p7s"
  if [ -n "$certificado" ]; then
    # Without signed attributes (no signing time): the same bytes again.
    openssl cms -sign -binary -noattr -md sha256 -in "$zip" -signer "$certificado" -inkey "$clave" \
      -outform DER -out "$zip.p7s"
  fi
}

certificado=${ZEFI_FIRMA_CERTIFICADO:-}
clave=${ZEFI_FIRMA_CLAVE:-}
if { [ -n "$certificado" ] && [ -z "$clave" ]; } || { [ -z "$certificado" ] && [ -n "$clave" ]; }; then
  echo "windows.sh: ZEFI_FIRMA_CERTIFICADO and ZEFI_FIRMA_CLAVE go together" >&2
  exit 2
fi
# Signing is tried, not probed: osslsigncode 2.9 exits 255 on --help. One
# without -time (which keeps the signed download the same bytes) refuses
# the option, and the package stops there.
prueba_firma=0
if ((paquete && pruebas)); then
  # The test run signs and verifies, with the given certificate or with one
  # of its own; without osslsigncode it fails rather than leave it out.
  if ! command -v osslsigncode > /dev/null; then
    echo "windows.sh: osslsigncode is missing, so the signatures cannot be tested (tools/instala-dependencias.sh)" >&2
    exit 1
  fi
  prueba_firma=1
  firma=$raiz/build-windows/firma-prueba
  rm -rf "$firma" && mkdir -p "$firma"
  if [ -z "$certificado" ]; then
    openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -subj "/CN=ActualizaZEFI2_9_6_1 prueba" \
      -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
      -keyout "$firma/clave.pem" -out "$firma/certificado.pem" 2>/dev/null
    certificado=$firma/certificado.pem
    clave=$firma/clave.pem
  fi
  # Trusted for the check: the certificate's own file (a site's may be
  # self-signed, or carry its chain) and the system's roots.
  cat "$certificado" > "$firma/confianza.pem"
  [ ! -r /etc/ssl/certs/ca-certificates.crt ] || cat /etc/ssl/certs/ca-certificates.crt >> "$firma/confianza.pem"
fi
if ((paquete)); then
  zip=$raiz/build-windows/ActualizaZEFI2_9_6_1-2.9.6.1-windows-x86.zip
  empaqueta "$zip"
  echo "Package: $zip"
  sha256sum "$zip"
  if ((pruebas)); then
    # Made again, a second later, it must be the same bytes.
    sleep 1
    empaqueta "$zip.otra"
    if cmp -s "$zip" "$zip.otra"; then
      echo "ok:   the download is the same bytes when made again"
      rm -f "$zip.otra" "$zip.otra.p7s"
    else
      echo "FAIL: the download differs when made again: $zip, $zip.otra" >&2
      exit 1
    fi
    empaqueta "$zip"  # the sums beside it are the zip's, not the copy's
    if (cd "$(dirname "$zip")" && sha256sum --quiet -c SHA256SUMS); then
      echo "ok:   SHA256SUMS beside the zip holds the zip's sum"
    else
      echo "FAIL: SHA256SUMS beside the zip does not match it" >&2
      exit 1
    fi
    if ((prueba_firma)); then
      unzip -p "$zip" ActualizaZEFI2_9_6_1.exe > "$firma/programa.exe"
      if osslsigncode verify -CAfile "$firma/confianza.pem" -in "$firma/programa.exe" > "$firma/verifica.txt" 2>&1 &&
        openssl cms -verify -binary -inform DER -in "$zip.p7s" -content "$zip" -CAfile "$firma/confianza.pem" \
          -purpose any -out /dev/null 2>> "$firma/verifica.txt"; then
        echo "ok:   the program's signature and the zip's verify with the certificate"
      else
        echo "FAIL: a signature does not verify; see $firma/verifica.txt" >&2
        exit 1
      fi
    fi
  fi
fi
