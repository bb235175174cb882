#!/usr/bin/env bash
# The second batch of database two's file breaks a unique key (2627): the
# file stops there, the seven embedded texts of database two run instead
# (split at their GO lines), database one's file still applies, and the run
# ends in success as the tolerated failure is no error.
. "$(dirname "$0")/comun.sh"

guion ScriptAll2_9_6_1_Vudodiziz.sql \
  "UPDATE FONDLABORES SET Marca = 1" GO \
  "INSERT INTO ACTUALIZACION VALUES (1, 'E2E-DUPLICADO')" GO \
  "UPDATE FONDLABORES SET Marca = 'E2E-NUNCA'" GO
guion ScriptAll2_9_6_1_ZEFICT.sql \
  "UPDATE ACTPRINCIPAL SET Status = 'E2E-UNO-A'" go \
  "UPDATE ACTPRINCIPAL SET Status = 'E2E-UNO-B'"
corre --standin "--fail E2E-DUPLICADO=2627" --antes-de-abrir "$copia_guiones"
salida_y_linea 0 LogFileBDAct2_9_6_1 "$carpeta_log"
igual "steps: ready, the closing box, the end" "lista caja-final salida=0" "$(pasos)"

fin=' [CRLF]' mas=' [CRLF ...]'
lista_igual "batches, in order, each in its database" \
"Vudodiziz|-|UPDATE FONDLABORES SET Marca = 1$fin
Vudodiziz|2627|INSERT INTO ACTUALIZACION VALUES (1, 'E2E-DUPLICADO')$fin
Vudodiziz|-|ALTER TABLE FONDLABORES ALTER Column PrecioUnitario decimal(19, 4)
Vudodiziz|-|ALTER TABLE FONDLABORESPREAPROB ALTER Column PrecioUnitario decimal(19, 4)
Vudodiziz|-|DELETE FROM COTCPRCCESION WHERE ANIOCICLOINI = 2013 AND ANIOCICLOFIN = 2013 AND CVEFONDO = '0001' $mas
Vudodiziz|-|SET ANSI_NULLS ON $fin
Vudodiziz|-|SET QUOTED_IDENTIFIER ON $fin
Vudodiziz|-|SET ANSI_PADDING ON $fin
Vudodiziz|-|IF NOT EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[COTCFONDOSTARIFAUNICA]') AND OBJECTPROPERTY(id, N'IsUserTable') = 1) $mas
Vudodiziz|-|SET ANSI_PADDING OFF $fin
Vudodiziz|-|UPDATE ACTPRINCIPAL SET Status = 0
Vudodiziz|-|INSERT INTO ACTUALIZACION VALUES (GETDATE(),'2.9.6.1','2.9.6.1 Correciones a programas preaprobados')
Vudodiziz|-|DELETE FROM ACTPRINCIPAL WHERE CODIGO = 61 $fin
Vudodiziz|-|INSERT INTO ACTPRINCIPAL VALUES (61,'20131007','2.9.6.1', 'UpdateZEFI_2_9_6_1.exe', 16323006, '<SERVIDOR>/joomla/pindalurno/remos_downloads/ZEFI/agricola/',1) $fin
ZEFICT|-|UPDATE ACTPRINCIPAL SET Status = 'E2E-UNO-A'$fin
ZEFICT|-|UPDATE ACTPRINCIPAL SET Status = 'E2E-UNO-B'$fin" \
"$(lotes_resumidos)"
# The two long texts arrive whole, each as one batch.
cesion=$(texto_lote 5)
igual "cession batch: DELETE statements" 264 "$(cuenta 'DELETE FROM COTCPRCCESION WHERE' "$cesion")"
igual "cession batch: INSERT statements" 264 "$(cuenta 'INSERT INTO COTCPRCCESION VALUES (2013, 2013, ' "$cesion")"
igual "single-rate funds batch: INSERT statements" 41 "$(cuenta 'INSERT INTO COTCFONDOSTARIFAUNICA VALUES(' "$(texto_lote 9)")"

igual "success log entries" 1 "$(lineas_log LogFileBDAct2_9_6_1 "$carpeta_log")"
sin_log "no error log in the log folder" errLogFileBDAct2_9_6_1 "$carpeta_log"
sello_de_hoy
sin_clave
termina
