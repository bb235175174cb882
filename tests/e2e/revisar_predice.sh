#!/usr/bin/env bash
# The check-only start predicts the run. For each installation of the table
# below, one copy is checked with --revisar and another, made the same way,
# is updated with --desatendido; --revisar's status (0, 1, 2, 4) must be the
# run's, and the run must log as many errors as --revisar shows [FALLA]
# lines (when the run starts: a missing database is a box, not a log line),
# each with a description that a [FALLA] line gave.
# --revisar must also leave its copy as it found it and send no batch (its
# reads of ACTUALIZACION aside).
#
# The installations are run by an administrator without root's rights over
# them (the user nobody, when the test runs as root): as root, a folder or
# a file without write or read rights takes or gives everything anyway.
# Rows that need such rights are skipped, saying why, when no such user can
# run the program; the immutable flag (chattr +i) needs root and a file
# system that keeps it, and its rows are skipped otherwise.
for ((i = 1; i < $#; i++)); do
  # An immutable file left by a killed run would stop the folder's removal.
  if [ "${!i}" == --dir ]; then j=$((i + 1)); [ ! -d "${!j}" ] || chattr -R -i "${!j}" 2>/dev/null; fi
done
. "$(dirname "$0")/comun.sh"

inmutables=()
quita_inmutables() {
  local f
  for f in "${inmutables[@]}"; do chattr -i "$f" 2>/dev/null || true; done
}
trap quita_inmutables EXIT

# Who runs the program: nobody when root can hand the installation over to
# it and it can reach the program; otherwise whoever runs the test.
usuario=
sin_usuario=
if (($(id -u) == 0)); then
  if id nobody >/dev/null 2>&1 && command -v setpriv >/dev/null &&
    setpriv --reuid=nobody --regid="$(id -gn nobody)" --clear-groups -- test -x "$programas/ActualizaZEFI2_9_6_1"; then
    usuario=nobody
  else
    sin_usuario="the test runs as root and the user nobody cannot run $programas/ActualizaZEFI2_9_6_1, so rights do not hold"
  fi
fi
echo "The program runs as: ${usuario:-$(id -un)}"

# Whether chattr +i holds here: root, and a file system that keeps the flag.
sin_inmutable=
prueba_i=$carpeta/prueba-inmutable
: > "$prueba_i"
if ! razon=$(chattr +i "$prueba_i" 2>&1); then
  sin_inmutable="chattr +i failed here: ${razon:-no reason given}"
else
  chattr -i "$prueba_i"
fi
rm -f "$prueba_i"

dlls='for d in DKEVA NKEVA KEVADCotOI0405 KEVANCotOI0405 KEVAUCotOI0405 HERRAMIENTAS; do : > c/ZEFI/Ejecutables/Componentes/$d.dll; done'
log_uno="c/ZEFI/Actualizacion ZEFI 2.9.6.1"
# A registry file reached through a link: the file in destino/, the link in enlace/.
enlace='mkdir destino enlace && mv zefi.reg destino/ && ln -s ../destino/zefi.reg enlace/zefi.reg && chown -h --reference=destino/zefi.reg enlace/zefi.reg destino enlace'

# One row: NAME | what the installation is, in words | expected status |
# needs (usuario: rights that root overrides; inmutable: chattr +i) |
# corre-demo options that make it (the preparation after the DLLs, in
# --antes-de-abrir's shell, from the installation's folder).
filas=(
  "limpia|a clean installation: the six DLLs, both script files, the log folder, a writable registry file|0||"
  "regdll-carpeta|a folder named RegDLL.bat in the drive root: the batch cannot be renamed over it, the start-up logs it|1||mkdir c/RegDLL.bat"
  "regdll-solo-lectura|a read-only file RegDLL.bat in the drive root, which the batch writer keeps: the start-up logs it|1||printf 'x\\r\\n' > c/RegDLL.bat && chmod 444 c/RegDLL.bat"
  "regdll-inmutable|an immutable RegDLL.bat (chattr +i) in the drive root: no rename takes it away, the start-up logs it|1|inmutable|printf 'x\\r\\n' > c/RegDLL.bat && chattr +i c/RegDLL.bat"
  "raiz-sin-archivos|a drive root that takes no new file (mode 555): no batch can be made there, the start-up logs it|1|usuario|chmod 555 c"
  "registro-enlace-destino-escribible|the registry file is a link in a folder that takes no new file, to a file in a folder that does: the writer writes beside the target|0|usuario|$enlace && chmod 555 enlace"
  "registro-enlace-enlace-escribible|the registry file is a link in a folder that takes new files, to a file in a folder that does not: neither the lock file nor the stamp can be made there, nothing is done|4|usuario|$enlace && chmod 555 destino"
  "registro-inmutable|an immutable registry file (chattr +i): the stamp cannot be renamed over it|1|inmutable|chattr +i zefi.reg"
  "registro-con-cerrojo|a reader holds a flock on the registry file (mode 0644, as the demo leaves it): the stamp does not wait on it, writers exclude each other through the installation's lock|0||(flock -s zefi.reg sleep 20 < /dev/null > /dev/null 2>&1 &)"
  "registro-solo-lectura|a read-only registry file (mode 444), which the writer keeps|1||chmod 444 zefi.reg"
  "faltan-dll|none of the six component DLLs in Componentes: regsvr32 would fail silently|0||rm -f c/ZEFI/Ejecutables/Componentes/*.dll"
  "sin-carpeta-logs|no log folder: every log entry is lost, silently|0||rmdir '$log_uno'"
  "logs-solo-lectura|a log folder that takes no new file (mode 555): every log entry is lost, silently|0|usuario|chmod 555 '$log_uno'"
  "falta-base|database one (ZEFICT) missing at the server|2||"
  "clave-equivocada|a wrong password in the connection records: the login fails|2||"
  "script-ilegible|database two's script file unreadable (mode 000)|1|usuario|chmod 000 c/ScriptAll2_9_6_1_Vudodiziz.sql"
  "interprete-sin-ejecucion|the registration interpreter without execute permission (a copy of sh, mode 0644): starting it fails, the start-up logs it|1||mkdir bin && cp /bin/sh bin/sh && chmod 644 bin/sh"
  "interprete-sin-su-interprete|the registration interpreter a script whose #! names an interpreter that is not there: starting it fails, the start-up logs it|1||mkdir bin && printf '#!/no/existe/sh\\n' > bin/sh && chmod 755 bin/sh"
  "script-con-nul|database two's script file holds a NUL in a batch, which the runner refuses|1||printf 'SELECT 1\\r\\nGO\\r\\nSELECT \\0\\r\\nGO\\r\\n' > c/ScriptAll2_9_6_1_Vudodiziz.sql"
)
# corre_fila NAME MODE PREPARATION: one copy, one run; sets `salida` and `demo`.
corre_fila() {
  local nombre=$1 modo=$2 prepara=$3 dir=$carpeta/$1/$2 extra=()
  demo=$dir
  case $nombre in
    falta-base) extra=(--prepara "--base-uno NOEXISTE") ;;
    clave-equivocada) extra=(--clave-standin "otra-clave") ;;
    registro-enlace-*) extra=(--entorno "ZEFI_REGISTRO=$dir/enlace/zefi.reg") ;;
    interprete-*) extra=(--entorno "ZEFI_INTERPRETE=$dir/bin/sh $dir/registra.sh") ;;
  esac
  local antes="$dlls${prepara:+ && $prepara}"
  [ "$modo" != revisar ] || antes+="; $foto > foto-antes.txt"
  salida=0
  bash "$raiz/tools/corre-demo.sh" --bin "$bin" --programas "$programas" --dir "$dir" --sin-display --espera 60 \
    --clave "$clave" ${usuario:+--usuario "$usuario"} --argumentos "--$modo" --antes-de-abrir "$antes" "${extra[@]}" \
    > "$carpeta/$nombre/$modo.out" 2>&1 || salida=$?
  # The flag goes again at once: nothing may stop the folder's removal.
  if [[ $prepara == *"chattr +i"* ]]; then
    local f=$dir/${prepara##*chattr +i }
    inmutables+=("$f")
    chattr -i "$f" 2>/dev/null || true
  fi
}

tabla=()
for fila in "${filas[@]}"; do
  IFS='|' read -r nombre texto esperada necesita prepara <<< "$fila"
  echo "--- $nombre: $texto"
  if [ "$necesita" == usuario ] && [ -n "$sin_usuario" ]; then
    echo "skipped: $sin_usuario"
    tabla+=("$(printf '%-36s %-8s %-8s %s' "$nombre" - - "skipped: $sin_usuario")")
    continue
  fi
  if [ "$necesita" == inmutable ] && [ -n "$sin_inmutable" ]; then
    echo "skipped: $sin_inmutable"
    tabla+=("$(printf '%-36s %-8s %-8s %s' "$nombre" - - "skipped: $sin_inmutable")")
    continue
  fi
  mkdir -p "$carpeta/$nombre"

  corre_fila "$nombre" revisar "$prepara"
  revisada=$salida
  informe=$(salida_programa)
  printf '%s\n' "$informe" | sed 's/^/  revisar | /'
  fallas=$(grep -c '^\[FALLA' <<< "$informe")
  igual "$nombre: --revisar's status is the row's" "$esperada" "$revisada"
  igual "$nombre: --revisar sent no batch" "" "$(lotes)"
  sin_cambios "$nombre: --revisar left the installation as it found it"

  corre_fila "$nombre" desatendido "$prepara"
  corrida=$salida
  sed 's/^/  run     | /' "$demo/programa.err"
  errores=$(($(lineas_log errLogFileBDAct2_9_6_1 "$demo/trabajo") + $(lineas_log errLogFileBDAct2_9_6_1 "$demo/$log_uno")))
  igual "$nombre: --revisar and the run end with the same status" "$revisada" "$corrida"
  if ((corrida == 0 || corrida == 1)); then
    igual "$nombre: the run logs as many errors as --revisar shows [FALLA] lines" "$fallas" "$errores"
  fi
  # Each error the run logged, its description, is in a [FALLA] line (each
  # copy's folder read as one).
  sin_prever=
  while IFS= read -r d; do
    grep '^\[FALLA' <<< "${informe//\/revisar\//\/COPIA\/}" | grep -qF -- "$d" || sin_prever+="$d; "
  done < <({ lee_log errLogFileBDAct2_9_6_1 "$demo/trabajo"; lee_log errLogFileBDAct2_9_6_1 "$demo/$log_uno"; } |
    tr -d '\r' | sed -n 's/^[^|]*|[^|]*|.*Descripción del error: //p' | sed 's|/desatendido/|/COPIA/|g')
  igual "$nombre: every error the run logged, --revisar told in a [FALLA] line" "" "$sin_prever"
  tabla+=("$(printf '%-36s %-8s %-8s %s' "$nombre" "$revisada" "$corrida" "$texto")")
done

echo
echo "--- the table: --revisar's status, the run's, and the installation"
printf '%-36s %-8s %-8s %s\n' installation revisar run "what it is"
printf '%s\n' "${tabla[@]}"
termina
