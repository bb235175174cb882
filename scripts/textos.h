// The update SQL that the tool carries inside itself.
#pragma once

#include <QString>

namespace zefi {

QString ScriptFondLabores();
QString ScriptFondLaboresPreaprob();
QString ScriptPrcCesion();
QString ScriptFondosTarifaUnica();
QString ScriptStatusActPrincipal();
QString ScriptActualizacion();
QString ScriptActPrincipalDos();
QString ScriptActPrincipalUno();

// The download folder of the update: the build's web server address
// followed by the fixed path.
QString CarpetaDescarga();

}  // namespace zefi
