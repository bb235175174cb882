#!/usr/bin/env bash
# Nothing before the run waits for ever: a server that takes the login and
# then holds the database lookup ends --revisar and --desatendido with 2
# within the login's timeout, the lookup's line logged and JSON's `fin`
# written; a login refused with a message longer than the driver manager's
# buffer (on which it loops for ever) ends with 2 after the login's bound.
. "$(dirname "$0")/comun.sh"

dlls='for d in DKEVA NKEVA KEVADCotOI0405 KEVANCotOI0405 KEVAUCotOI0405 HERRAMIENTAS; do : > c/ZEFI/Ejecutables/Componentes/$d.dll; done'
# The closing object of JSON output, with its status.
fin_json() { grep "\"tipo\":\"fin\"[,}]" "$demo/programa.out" | grep -c "\"salida\":$1[,}]"; }

for modo in revisar desatendido; do
  echo "--- --$modo, the server holds the database lookup"
  inicio=$(date +%s)
  corre --sin-display --argumentos "--$modo --formato=json" --antes-de-abrir "$dlls" \
    --standin "--hold [Vudodiziz]=600000" --entorno ZEFI_TIEMPO_LOGIN=2
  duro=$(( $(date +%s) - inicio ))
  igual "exit status" 2 "$salida"
  igual "ended within the bound (seconds, at most 30)" 1 "$(( duro <= 30 ))"
  igual "the lookup was held" 1 "$(grep -c '"evento":"retenido"' "$demo/transcripcion.jsonl")"
  paso=bases_datos; [ "$modo" == revisar ] || paso=arranque
  igual "JSON: $paso failed" 1 "$(grep -c "\"nombre\":\"$paso\",\"resultado\":\"falla\"" "$demo/programa.out")"
  igual "JSON: the fin object" 1 "$(fin_json 2)"
  if [ "$modo" == desatendido ]; then
    entrada_log "the check's error line" errLogFileBDAct2_9_6_1 "$demo/trabajo" \
      "Error al verificar las bases de datos. Descripción del error: "
    igual "batches executed" "" "$(lotes)"
  fi
done

# The check-only start's read of ACTUALIZACION waits no longer than a
# lookup: held by the server, it is told as unknown and the check ends.
echo "--- --revisar, the server holds the read of ACTUALIZACION"
inicio=$(date +%s)
corre --sin-display --argumentos "--revisar --formato=json" --antes-de-abrir "$dlls" \
  --standin "--hold ACTUALIZACION=600000" --entorno ZEFI_TIEMPO_LOGIN=2
duro=$(( $(date +%s) - inicio ))
igual "ended within the bound (seconds, at most 30)" 1 "$(( duro <= 30 ))"
igual "the read was held" 1 "$(( $(grep -c '"evento":"retenido"' "$demo/transcripcion.jsonl") >= 1 ))"
igual "JSON: aplicada unknown in both" 1 \
  "$(grep '"nombre":"aplicada"' "$demo/programa.out" | grep -c '"base_dos":null,"base_uno":null')"
igual "JSON: the fin object" 1 "$(grep -c '"tipo":"fin"[,}]' "$demo/programa.out")"

# Up to about 490 characters the driver manager reads the refusal and the
# log has it; past that it never returns, and the login is given up after
# its timeout and the margin.
for largo in ${LARGOS:-400 600 2047}; do
  echo "--- a login refused with a message of $largo characters"
  inicio=$(date +%s)
  corre --sin-display --argumentos --desatendido --antes-de-abrir "$dlls" --standin "--refuse-login $largo" \
    --entorno ZEFI_TIEMPO_LOGIN=2
  duro=$(( $(date +%s) - inicio ))
  igual "exit status" 2 "$salida"
  igual "ended within the bound (seconds, at most 30)" 1 "$(( duro <= 30 ))"
  if ((largo < 490)); then
    mensaje="Login failed for user 'sa'.$(printf '%*s' $((largo - 27)) '' | tr ' ' .)"
  else
    mensaje="Error en la llamada ODBC: el inicio de sesión no terminó en 7 s (ZEFI_TIEMPO_LOGIN y 5 s más)"
  fi
  entrada_log "the check's error line" errLogFileBDAct2_9_6_1 "$demo/trabajo" \
    "Error al verificar las bases de datos. Descripción del error: $mensaje"
  igual "batches executed" "" "$(lotes)"
done
termina
