#!/usr/bin/env bash
# The program as a fleet's scripts run it, without a display. A registry
# file with a second hard link is refused before anything is done (4), and
# --revisar predicts it. A start-up that logs an error (RegDLL.bat cannot be
# written: a folder of that name) ends 1, as --revisar predicts. A run whose
# output nobody reads any more (2>&1 | true, --revisar | head -1) ends with
# its own status. Started with standard input, output and error closed, it
# writes into no file of the installation what was meant for them. A Qt
# platform that cannot start is no display: --desatendido runs, the window
# ends 2. --formato=json gives one JSON object per line, read here with a
# JSON parser.
. "$(dirname "$0")/comun.sh"

dlls='for d in DKEVA NKEVA KEVADCotOI0405 KEVANCotOI0405 KEVAUCotOI0405 HERRAMIENTAS; do : > c/ZEFI/Ejecutables/Componentes/$d.dll; done'
logins() { grep -c '"evento":"login"' "$demo/transcripcion.jsonl" 2>/dev/null || true; }
mensajes_linea='Mensaje: "Se actualizó la base de datos". '

echo "--- a registry file with two names"
enlazado="mkdir otra && ln zefi.reg otra/zefi.reg"
corre --sin-display --argumentos --desatendido --antes-de-abrir "$enlazado; $foto > foto-antes.txt"
igual "exit status" 4 "$salida"
igual "one line that says the stamp would split the names" 1 \
  "$(grep -c "^ActualizaZEFI2_9_6_1: un ajuste no es válido, no se hizo nada (salida 4)\. .*el archivo de registro $(realpath "$demo/zefi.reg") tiene 2 nombres (enlaces duros): guardar la fecha encriptada lo reemplaza" "$demo/programa.err")"
igual "no login, no batch" 0 "$(logins)"
sin_cambios "nothing changed in the installation"
corre --sin-display --argumentos --revisar --antes-de-abrir "$enlazado"
igual "--revisar predicts it" 4 "$salida"
igual "--revisar: the lock check fails first" 1 "$(head -n 1 "$demo/programa.out" | grep -c '^\[FALLA  \] Otra corrida: .* tiene 2 nombres .*(salida 4)\.$')"
igual "--revisar: no later check is reached" "" "$(sed '1d;$d' "$demo/programa.out" | grep -v '^\[no llega\] ')"

echo "--- RegDLL.bat cannot be written: the start-up logs it"
corre --sin-display --argumentos --revisar --antes-de-abrir "$dlls && mkdir c/RegDLL.bat"
igual "--revisar predicts 1" 1 "$salida"
corre --sin-display --argumentos --desatendido --antes-de-abrir "$dlls && mkdir c/RegDLL.bat"
salida_y_linea 1 errLogFileBDAct2_9_6_1 "$demo/trabajo" LogFileBDAct2_9_6_1 "$carpeta_log"
entrada_log "the start-up's error" errLogFileBDAct2_9_6_1 "$demo/trabajo" "Error al registrar las DLL's"
sello_de_hoy

echo "--- 2>&1 | true"
corre --sin-display --argumentos --desatendido \
  --programas "$(envoltorio tuberia '"$programa" "$@" 2>&1 | true; exit "${PIPESTATUS[0]}"')"
igual "exit status" 0 "$salida"
sello_de_hoy
igual "one success entry" 1 "$(lineas_log LogFileBDAct2_9_6_1 "$carpeta_log")"
corre --sin-display --argumentos --revisar --antes-de-abrir "$dlls" \
  --programas "$(envoltorio cabeza '"$programa" "$@" | head -n 1; exit "${PIPESTATUS[0]}"')"
igual "--revisar | head -1: exit status" 0 "$salida"
igual "--revisar | head -1: the first line" 1 "$(grep -c '^\[bien   \] Otra corrida: ' "$demo/programa.out")"

echo "--- standard input, output and error closed"
corre --sin-display --argumentos --desatendido --programas "$(envoltorio cerrados 'exec "$programa" "$@" <&- >&- 2>&-')"
igual "exit status" 0 "$salida"
sello_de_hoy
igual "the lock file is empty" "" "$(cat "$demo/zefi.reg.bloqueo")"
igual "no file of the installation holds the closing line" "" \
  "$(grep -rlaF 'ActualizaZEFI2_9_6_1: la actualizaci' "$demo" --exclude='programa.*' --exclude=corre-demo.out)"
igual "the registry file is still UTF-16 text" 1 "$(iconv -f UTF-16LE -t UTF-8 "$demo/zefi.reg" | grep -c '^"FechaEncript"=')"
igual "one success entry" 1 "$(lineas_log LogFileBDAct2_9_6_1 "$carpeta_log")"

echo "--- a Qt platform that cannot start"
corre --sin-display --argumentos --desatendido --entorno QT_QPA_PLATFORM=linuxfb:fb=/dev/no-hay-fb
sin_ventana=1 salida_y_linea 0 LogFileBDAct2_9_6_1 "$carpeta_log"
# As an administrator types it: without a framebuffer that opens (as here),
# the same run; with one, a window on it.
corre --sin-display --argumentos --desatendido --entorno QT_QPA_PLATFORM=linuxfb
igual "QT_QPA_PLATFORM=linuxfb: exit status" 0 "$salida"
corre --sin-display --entorno QT_QPA_PLATFORM=eglfs
igual "the window: exit status" 2 "$salida"
igual "the window: one line" \
  'ActualizaZEFI2_9_6_1: no hay pantalla (Qt no abriría aquí QT_QPA_PLATFORM="eglfs") para abrir la ventana; para actualizar sin ventana use --desatendido, y para revisar la instalación sin cambiar nada, --revisar (vea --help).' \
  "$(cat "$demo/programa.err")"

# lee_json FILE: each line parsed as JSON, one summary line per object:
# tipo nombre resultado, then the fields that object adds (aplicada; a
# database's origen lotes lote_fallido error; a failed start-up's fallo),
# or "fin salida <logs>". The fin object must name this installation and
# this computer, and its time must be now.
lee_json() {
  EQUIPO=$(hostname | cut -d. -f1) INSTALACION=$(realpath "$demo/zefi.reg") python3 -c '
import datetime, json, os, sys
comunes = {"tipo", "nombre", "resultado", "texto"}
mas = {"aplicada": ["aplicada"], "base_dos": ["origen", "lotes", "lote_fallido", "error"],
       "base_uno": ["origen", "lotes", "lote_fallido", "error"]}
for linea in open(sys.argv[1], encoding="ascii"):
    o = json.loads(linea)
    if o["tipo"] == "fin":
        assert set(o) == {"tipo", "salida", "logs", "texto", "version", "instalacion", "equipo", "hora"}, o
        assert o["texto"].startswith("ActualizaZEFI2_9_6_1"), o
        assert o["version"] == "2.9.6.1", o
        assert o["instalacion"] == os.environ["INSTALACION"], o
        assert o["equipo"] == os.environ["EQUIPO"], o
        hora = datetime.datetime.fromisoformat(o["hora"])
        assert hora.utcoffset() == datetime.timedelta(0), o
        assert abs((datetime.datetime.now(datetime.timezone.utc) - hora).total_seconds()) < 600, o
        print("fin", o["salida"], *o["logs"])
    else:
        campos = mas.get(o["nombre"], [])
        if o["nombre"] == "arranque" and o["resultado"] == "falla":
            campos = ["fallo"]
        assert set(o) - {"tolerado"} == comunes | set(campos), o
        assert o["texto"], o
        print(o["tipo"], o["nombre"], o["resultado"], *[json.dumps(o[c], sort_keys=True) for c in campos])
' "$1" 2>&1
}

echo "--- --formato=json"
corre --sin-display --argumentos "--revisar --formato=json" --antes-de-abrir "$dlls"
igual "--revisar: exit status" 0 "$salida"
lista_igual "--revisar: each check, then the end" "revision otra_corrida bien
revision componentes bien
revision registro_dll bien
revision dll_componentes bien
revision equipo bien
revision bases_datos bien
revision aplicada bien {\"base_dos\": false, \"base_uno\": false}
revision script_dos bien
revision script_uno bien
revision fecha_encriptada bien
revision carpeta_logs bien
fin 0" "$(lee_json "$demo/programa.out")"
corre --sin-display --argumentos "--desatendido --formato=json"
igual "--desatendido: exit status" 0 "$salida"
lista_igual "--desatendido: the steps, then the end with the log written" "paso bloqueo bien
paso arranque bien
paso base_dos bien \"archivo\" 4 null null
paso base_uno bien \"archivo\" 2 null null
paso actualizacion bien
fin 0 $(realpath "$(archivos_log LogFileBDAct2_9_6_1 "$carpeta_log")")" "$(lee_json "$demo/programa.out")"
igual "--desatendido: the closing text is the line on standard error" "$(linea_desenlace)" \
  "$(python3 -c 'import json, sys; print([json.loads(l) for l in open(sys.argv[1])][-1]["texto"])' "$demo/programa.out")"
corre --sin-display --argumentos "--desatendido --formato=json" --antes-de-abrir "$enlazado"
lista_igual "--desatendido, refused: the lock step, then the end" "paso bloqueo falla
fin 4" "$(lee_json "$demo/programa.out")"
# Database two's second batch fails with 2627, so the embedded SQL takes
# over and fails with it again at its own second text; database one's first
# batch fails with another number.
corre --sin-display --argumentos "--desatendido --formato=json" \
  --standin "--fail FONDLABORESPREAPROB=2627 --fail UPDATE=8152"
lista_igual "--desatendido, failing batches: each database's source, batches and failure" "paso bloqueo bien
paso arranque bien
paso base_dos falla \"incluido\" 4 2 2627
paso base_uno falla \"archivo\" 1 1 8152
paso actualizacion errores
fin 1 $(realpath "$(archivos_log errLogFileBDAct2_9_6_1 "$carpeta_log")")" "$(lee_json "$demo/programa.out")"
igual "--desatendido, failing batches: the tolerated error" 2627 \
  "$(python3 -c 'import json, sys; print([json.loads(l) for l in open(sys.argv[1])][2]["tolerado"])' "$demo/programa.out")"
corre --sin-display --argumentos "--desatendido --formato=json" --prepara "--base-uno NOEXISTE"
lista_igual "--desatendido, a database missing: the start-up names the check" "paso bloqueo bien
paso arranque falla \"bases_datos\"
fin 2" "$(lee_json "$demo/programa.out")"
corre --sin-display --argumentos "--revisar --formato=json" --standin "--fail ACTUALIZACION=208"
igual "--revisar, ACTUALIZACION unreadable: it cannot be told" 'revision aplicada aviso {"base_dos": null, "base_uno": null}' \
  "$(lee_json "$demo/programa.out" | grep '^revision aplicada ')"
termina
