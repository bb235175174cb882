#!/usr/bin/env bash
# Prepares a demo installation of the ZEFI system in a folder of its own,
# pointed at a running tds-standin, and writes DIR/entorno.sh with the
# settings that the tool reads. Touches nothing outside DIR.
#
#   prepara-demo.sh --dir DIR --bin BUILD/bin --puerto PORT --clave PASSWORD
#                   [--servidor NAME] [--login USER] [--base-dos NAME] [--base-uno NAME] [--sin-scripts]
#                   [--windows-64] [--windows PREFIX]
# --windows-64 writes the registry as 64-bit Windows exports it: the 32-bit
# system's key under SOFTWARE\WOW6432Node.
# --windows PREFIX prepares the Windows program instead, in that Wine prefix:
# --bin is then its build's bin folder (the program, the test components,
# the regsvr32 recorder), DIR/c is the prefix's drive C:, the records go
# into the prefix's registry (32-bit view) and the test components are
# registered there. The test cipher stands for the installed system's.
set -euo pipefail

dir= bin= puerto= clave= login=sa servidor= base_dos=Vudodiziz base_uno=ZEFICT scripts=1 prefijo=
clave_reg='HKEY_LOCAL_MACHINE\Software\ZEFI'
while (($#)); do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --bin) bin=$2; shift 2 ;;
    --puerto) puerto=$2; shift 2 ;;
    --clave) clave=$2; shift 2 ;;
    --login) login=$2; shift 2 ;;
    --servidor) servidor=$2; shift 2 ;;
    --base-dos) base_dos=$2; shift 2 ;;
    --base-uno) base_uno=$2; shift 2 ;;
    --sin-scripts) scripts=0; shift ;;
    --windows-64) clave_reg='HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node\ZEFI'; shift ;;
    --windows) prefijo=$2; clave_reg='HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node\ZEFI'; shift 2 ;;
    *) echo "prepara-demo: unknown option $1" >&2; exit 2 ;;
  esac
done
[ -n "$dir" ] && [ -n "$bin" ] && [ -n "$puerto" ] && [ -n "$clave" ] || { echo "prepara-demo: --dir, --bin, --puerto and --clave are required" >&2; exit 2; }
equipo=$(hostname | cut -d. -f1)
[ -n "$servidor" ] || servidor=$equipo

mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
c="$dir/c"
if [ -n "$prefijo" ]; then
  export WINEPREFIX=$prefijo WINEDEBUG=-all
  # The prefix is shared by the runs: what an earlier one left goes.
  rm -rf "$prefijo/drive_c/ZEFI" "$prefijo/drive_c/RegDLL.bat" "$prefijo"/drive_c/ScriptAll2_9_6_1_*.sql
  ln -sfn "$prefijo/drive_c" "$c"
fi
mkdir -p "$c/ZEFI/Ejecutables/Componentes" "$c/ZEFI/Actualizacion ZEFI 2.9.6.1" "$dir/dosdevices" "$dir/trabajo"
ln -sfn "$c" "$dir/dosdevices/c:"

# Field 2 of a connection record holds the password enciphered with this
# build's record key; the password itself reaches the cipher on stdin only.
if [ -n "$prefijo" ]; then
  cifrada=$(printf '%s' "$clave" | "$(dirname "$0")/../testbed/componentes_prueba/cifra-prueba.sh" cifra "$(cat "$bin/../claves/registros.clave")")
else
  cifrada=$(printf '%s' "$clave" | "$bin/zefi-cifra" cifra registros)
fi

# The registry as regedit exports it: UTF-16LE with a byte-order mark, CR LF.
reg_escapa() { printf '%s' "$1" | sed -e 's/\\/\\\\/g' -e 's/"/\\"/g'; }
{
  printf 'Windows Registry Editor Version 5.00\r\n\r\n'
  printf '[%s]\r\n' "$clave_reg"
  printf '"PathEjecutables"="%s"\r\n' "$(reg_escapa 'C:\ZEFI\Ejecutables\')"
  printf '"DatosServerDos"="%s"\r\n' "$(reg_escapa "$servidor|$login|$cifrada|$base_dos")"
  printf '"DatosServerUno"="%s"\r\n' "$(reg_escapa "$servidor|$login|$cifrada|$base_uno")"
  printf '\r\n'
} | iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } > "$dir/zefi.reg"
if [ -n "$prefijo" ]; then
  # A server of the prefix still ending from an earlier run saves its own
  # registry as it goes: wait for it, so that it cannot undo this import.
  wineserver -w
  wine reg delete 'HKLM\Software\ZEFI' /reg:32 /f >/dev/null 2>&1 || true
  wine regedit /S "$dir/zefi.reg"
  wine reg query "$clave_reg" /v DatosServerDos >/dev/null 2>&1 ||
    { echo "prepara-demo: the prefix's registry did not take $dir/zefi.reg" >&2; exit 1; }
  # A test prefix's regsvr32.exe is the recorder (tests/windows/prepara-prefijo.sh);
  # the system's own is kept beside it.
  regsvr32=regsvr32
  [ ! -e "$prefijo/drive_c/windows/syswow64/regsvr32-sistema.exe" ] ||
    regsvr32='C:\windows\syswow64\regsvr32-sistema.exe'
  wine "$regsvr32" /s "$bin/componentes-prueba.dll"
  rm -f "$prefijo"/drive_c/windows/{system32,syswow64}/regsvr32-{llamadas,ordenes}.txt
fi

# FreeTDS routes the record's server name to the stand-in.
cat > "$dir/freetds.conf" <<CONF
[$servidor]
	host = 127.0.0.1
	port = $puerto
	tds version = 7.4
CONF

# The registration batch runs through a recorder instead of regsvr32. Run by
# a shell, it gets the batch on /dev/stdin, its lines without their CR.
cat > "$dir/registra.sh" <<'SH'
#!/bin/sh
cp "$1" "$(dirname "$0")/RegDLL-ejecutado.bat"
SH
chmod +x "$dir/registra.sh"

if ((scripts)); then
  crlf() { sed 's/$/\r/'; }
  crlf > "$c/ScriptAll2_9_6_1_Vudodiziz.sql" <<'SQL'
ALTER TABLE FONDLABORES ALTER Column PrecioUnitario decimal(19, 4)
GO
ALTER TABLE FONDLABORESPREAPROB ALTER Column PrecioUnitario decimal(19, 4)
GO
UPDATE ACTPRINCIPAL SET Status = 0
GO
INSERT INTO ACTUALIZACION VALUES (GETDATE(),'2.9.6.1','2.9.6.1 Correciones a programas preaprobados')
GO
SQL
  crlf > "$c/ScriptAll2_9_6_1_ZEFICT.sql" <<'SQL'
UPDATE ACTPRINCIPAL SET Status = 0
GO
INSERT INTO ACTUALIZACION VALUES (GETDATE(),'2.9.6.1','2.9.6.1 Correciones a programas preaprobados')
EXIT
SQL
fi

if [ -n "$prefijo" ]; then
  cat > "$dir/entorno.sh" <<ENV
export WINEPREFIX='$prefijo' WINEDEBUG=-all
export ZEFI_ODBC='DRIVER={FreeTDS};SERVERNAME={servidor};UID={usuario};PWD={clave}'
export FREETDSCONF='$dir/freetds.conf'
ENV
  exit 0
fi
cat > "$dir/entorno.sh" <<ENV
export ZEFI_REGISTRO='$dir/zefi.reg'
export ZEFI_DOSDEVICES='$dir/dosdevices'
export ZEFI_ODBC='DRIVER={FreeTDS};SERVERNAME={servidor};UID={usuario};PWD={clave}'
export ZEFI_INTERPRETE='/bin/sh $dir/registra.sh'
export FREETDSCONF='$dir/freetds.conf'
ENV
