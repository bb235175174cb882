#!/usr/bin/env bash
# The shipped playbook (packaging/ansible/actualiza-zefi.yml) run with
# ansible-playbook over three local installations, each with a stand-in of
# its own: one clean, one where the update was already applied, one whose
# database check fails. The clean one is updated (changed, its logs fetched,
# --revisar then finds the update in both databases); the applied one is
# left alone (ok, unchanged, not one batch more); the failing one fails,
# naming its check, without a run. Ends 77 (skipped) only when
# ansible-playbook is not installed.
#
#   playbook.sh --bin BUILD/bin --dir FOLDER
set -uo pipefail
export LC_ALL=C.UTF-8

raiz=$(cd "$(dirname "$0")/../.." && pwd)
bin= dir=
while (($#)); do
  case "$1" in
    --bin) bin=$(cd "$2" && pwd); shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[ -n "$bin" ] && [ -n "$dir" ] || { echo "--bin and --dir are required" >&2; exit 2; }
if ! command -v ansible-playbook >/dev/null; then
  echo "SKIP: ansible-playbook is not installed (Debian: ansible-core)"
  exit 77
fi
rm -rf "$dir" && mkdir -p "$dir" && dir=$(cd "$dir" && pwd)

fallos=0
falla() { echo "FAIL: $1"; shift; printf '  %s\n' "$@"; fallos=$((fallos + 1)); }
igual() {  # igual WHAT EXPECTED FOUND
  if [ "$2" == "$3" ]; then echo "ok:   $1"; else falla "$1" "expected: $2" "found:    $3"; fi
}

clave='Cl@ve;con=llaves}y ñ'
export TDS_STANDIN_PASSWORD=$clave
standins=()
termina() { local p; for p in "${standins[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done; }
trap termina EXIT

# instalacion NAME [prepara-demo options]: a stand-in and an installation in
# DIR/NAME, its settings in DIR/NAME/entorno.sh.
instalacion() {
  local nombre=$1; shift
  local d=$dir/$nombre
  mkdir -p "$d"
  "$bin/tds-standin" --login sa --database Vudodiziz --database ZEFICT --transcript "$d/transcripcion.jsonl" \
    > "$d/standin.out" 2> "$d/standin.err" &
  standins+=($!)
  local puerto=
  for _ in $(seq 100); do
    puerto=$(sed -n 's/^port=//p' "$d/standin.out")
    [ -n "$puerto" ] && break
    sleep 0.1
  done
  [ -n "$puerto" ] || { echo "the stand-in of $nombre did not start" >&2; exit 1; }
  bash "$raiz/tools/prepara-demo.sh" --dir "$d/demo" --bin "$bin" --puerto "$puerto" --clave "$clave" "$@" > /dev/null
  local dll
  for dll in DKEVA NKEVA KEVADCotOI0405 KEVANCotOI0405 KEVAUCotOI0405 HERRAMIENTAS; do
    : > "$d/demo/c/ZEFI/Ejecutables/Componentes/$dll.dll"
  done
}
# The batches a host's stand-in got, but the switches between databases and
# --revisar's reads of ACTUALIZACION.
lotes() {
  grep '"evento":"lote"' "$dir/$1/transcripcion.jsonl" 2>/dev/null |
    grep -v -e '"texto":"USE \[' -e '"texto":"SELECT \* FROM ACTUALIZACION"' | wc -l
}
# corre NAME OPTIONS...: the program on that installation, without a display.
corre() {
  local nombre=$1; shift
  (cd "$dir/$nombre/demo/trabajo" && . ../entorno.sh && env -u DISPLAY -u WAYLAND_DISPLAY "$bin/ActualizaZEFI2_9_6_1" "$@")
}
exitos() { cat "$dir/$1"/demo/c/ZEFI/Actualizacion\ ZEFI\ 2.9.6.1/LogFileBDAct2_9_6_1-*.txt 2>/dev/null | grep -c '|'; }

instalacion limpia
instalacion aplicada
instalacion falla --base-uno NOEXISTE
corre aplicada --desatendido > /dev/null 2>&1
igual "the applied installation was updated beforehand" 0 "$?"
lotes_antes=$(lotes aplicada)
exitos_antes=$(exitos aplicada)

# The inventory: each installation a host of the local machine, its
# settings (entorno.sh) as the play's environment.
python3 - "$dir" "$bin" > "$dir/inventario.yml" <<'PY'
import json, re, sys
dir, bin = sys.argv[1], sys.argv[2]
hosts = {}
for nombre in ("limpia", "aplicada", "falla"):
    entorno = {}
    for linea in open(f"{dir}/{nombre}/demo/entorno.sh"):
        m = re.match(r"export (\w+)='(.*)'$", linea.rstrip("\n"))
        if m:
            entorno[m.group(1)] = m.group(2)
    hosts[nombre] = {"zefi_entorno": entorno, "zefi_carpeta": f"{dir}/{nombre}/demo/trabajo"}
print(json.dumps({"zefi": {"hosts": hosts, "vars": {
    "ansible_connection": "local", "ansible_python_interpreter": sys.executable,
    "zefi_programa": f"{bin}/ActualizaZEFI2_9_6_1", "zefi_limite": 120, "zefi_margen": 10,
    "zefi_espera": 1, "zefi_logs_destino": f"{dir}/logs"}}}, indent=1))
PY

salida=0
env -u DISPLAY -u WAYLAND_DISPLAY ANSIBLE_STDOUT_CALLBACK=ansible.builtin.json ANSIBLE_NOCOLOR=1 \
  ANSIBLE_LOCAL_TEMP="$dir/ansible-tmp" ANSIBLE_REMOTE_TEMP="$dir/ansible-tmp" ANSIBLE_RETRY_FILES_ENABLED=0 \
  ansible-playbook -i "$dir/inventario.yml" "$raiz/packaging/ansible/actualiza-zefi.yml" \
  > "$dir/ansible.json" 2> "$dir/ansible.err" || salida=$?
igual "ansible-playbook: one host failed (status 2)" 2 "$salida"

# Per host: ok changed failures skipped unreachable, and the failing task's message.
resumen() {
  python3 - "$dir/ansible.json" "$1" <<'PY'
import json, sys
datos = json.load(open(sys.argv[1]))
host = sys.argv[2]
s = datos["stats"][host]
fallido = ""
for jugada in datos["plays"]:
    for tarea in jugada["tasks"]:
        r = tarea["hosts"].get(host, {})
        if r.get("failed"):
            fallido = r.get("msg", "")
print(" ".join(x for x in ("changed" if s["changed"] else "unchanged", "failed" if s["failures"] else "not-failed", fallido) if x))
PY
}
igual "clean: changed, not failed" "changed not-failed" "$(resumen limpia)"
igual "applied: unchanged, not failed" "unchanged not-failed" "$(resumen aplicada)"
igual "failing check: failed, naming the check" \
  "unchanged failed --revisar ended 2; failing checks: bases_datos" "$(resumen falla)"

igual "clean: both databases now hold the update" '{"base_dos": true, "base_uno": true}' \
  "$(corre limpia --revisar --formato=json | python3 -c '
import json, sys
for l in sys.stdin:
    o = json.loads(l)
    if o.get("nombre") == "aplicada": print(json.dumps(o["aplicada"], sort_keys=True))')"
igual "clean: its success log was fetched" 1 \
  "$(cat "$dir"/logs/limpia/LogFileBDAct2_9_6_1-*.txt 2>/dev/null | grep -c '|')"
igual "applied: not one batch more" "$lotes_antes" "$(lotes aplicada)"
igual "applied: no second success entry" "$exitos_antes" "$(exitos aplicada)"
igual "failing check: no batch" 0 "$(lotes falla)"
igual "failing check: no log fetched" "" "$(ls "$dir/logs/falla" 2>/dev/null)"

if ((fallos)); then
  echo "$fallos check(s) failed; ansible's output: $dir/ansible.json, $dir/ansible.err"
  exit 1
fi
echo "all checks passed"
