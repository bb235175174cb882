#!/usr/bin/env bash
# A reader who opened an old lock file (0644, as earlier versions made it)
# and holds flock on it keeps no run out: --revisar finds no run in
# progress and the run replaces the lock file by a private one and ends 0.
# The reader is the user nobody, so the test needs root; it is skipped
# otherwise.
. "$(dirname "$0")/comun.sh"

if (($(id -u) != 0)) || ! id nobody >/dev/null 2>&1 || ! command -v setpriv >/dev/null; then
  echo "skipped: needs root and the user nobody to hold the old lock file as a reader"
  termina
fi
dlls='for d in DKEVA NKEVA KEVADCotOI0405 KEVANCotOI0405 KEVAUCotOI0405 HERRAMIENTAS; do : > c/ZEFI/Ejecutables/Componentes/$d.dll; done'
# The old lock file, and a reader holding a shared flock on it from before
# the run (its descriptor outlives any change of mode).
lector="$carpeta/lector.pid"
viejo="printf '' > zefi.reg.bloqueo && chmod 644 zefi.reg.bloqueo && chmod 755 . &&
  (setpriv --reuid=nobody --regid=$(id -gn nobody) --clear-groups -- flock -s zefi.reg.bloqueo sleep 120 & echo \$! > '$lector') &&
  for i in \$(seq 50); do grep -q \"\$(stat -c %i zefi.reg.bloqueo)\" /proc/locks && break; sleep 0.1; done"
for modo in revisar desatendido; do
  echo "--- --$modo while a reader holds the old lock file"
  corre --sin-display --argumentos "--$modo" --antes-de-abrir "$dlls && $viejo"
  igual "the reader held the old lock file all along" 1 "$(kill -0 "$(cat "$lector")" 2>/dev/null && echo 1)"
  igual "exit status" 0 "$salida"
  if [ "$modo" == revisar ]; then
    igual "no run in progress" 1 "$(grep -c '^\[bien *\] Otra corrida: ' "$demo/programa.out")"
  else
    igual "the lock file is now private" "600 root" "$(stat -c '%a %U' "$demo/zefi.reg.bloqueo")"
    sello_de_hoy
  fi
  kill "$(cat "$lector")" 2>/dev/null
done
termina
