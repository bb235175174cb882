#!/usr/bin/env bash
# PathEjecutables with accented letters, in a Spanish locale (Wine's OEM
# code page 850, ANSI 1252): cmd reads the batch in the OEM page, so the
# regsvr32 of the system folder (the recorder, in this test prefix) gets
# the exact path in all twelve calls, named by its full path.
. "$(dirname "$0")/../../e2e/comun.sh"

# The locale is made here, so the machine needs none installed.
mkdir -p "$carpeta/locales"
localedef -i es_ES -f UTF-8 "$carpeta/locales/es_ES.UTF-8" 2>/dev/null ||
  { falla "localedef es_ES.UTF-8" "found: it could not be made"; termina; }
export LOCPATH=$carpeta/locales LC_ALL=es_ES.UTF-8

ruta='C:\Compañía Información\Ejecutables\'
corre --antes-de-abrir "wine reg add 'HKLM\\Software\\ZEFI' /v PathEjecutables /d '$ruta' /reg:32 /f >/dev/null"
salida_y_linea 0 LogFileBDAct2_9_6_1 "$carpeta_log"
igual "Wine's OEM code page for es_ES" 850 \
  "$(wine reg query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v OEMCP 2>/dev/null | tr -d '\r' | awk '/OEMCP/ {print $3}')"

for _ in $(seq 50); do [ -e "$demo/c/RegDLL.bat" ] || break; sleep 0.1; done
igual "RegDLL.bat gone from the drive root" "" "$(ls "$demo/c/RegDLL.bat" 2>/dev/null)"
esperado=
for dll in DKEVA.dll NKEVA.dll KEVADCotOI0405.dll KEVANCotOI0405.dll KEVAUCotOI0405.dll HERRAMIENTAS.dll; do
  esperado+="regsvr32 -u -s \"C:\\COMPAÑÍA INFORMACIÓN\\EJECUTABLES\\Componentes\\$dll\""$'\n'
  esperado+="regsvr32 -s \"C:\\COMPAÑÍA INFORMACIÓN\\EJECUTABLES\\Componentes\\$dll\""$'\n'
done
lista_igual "the twelve calls that reached regsvr32 (UTF-8)" "${esperado%$'\n'}" \
  "$(cat "$prefijo"/drive_c/windows/{system32,syswow64}/regsvr32-llamadas.txt 2>/dev/null | tr -d '\r')"
# The batch names regsvr32 by its full path in the system folder, never by
# a bare name that cmd would look for in its current folder and on PATH.
lista_igual "how the batch named regsvr32, in all twelve calls" \
  "$(for _ in $(seq 12); do echo '"c:\windows\system32\regsvr32.exe"'; done)" \
  "$(cat "$prefijo"/drive_c/windows/{system32,syswow64}/regsvr32-ordenes.txt 2>/dev/null | tr -d '\r' | tr 'A-Z' 'a-z')"
termina
