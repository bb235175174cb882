// What the Windows console layer decides from the host's answers, apart
// from asking, so that each decision can be shown with any answer.
#pragma once

#include <windows.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace zefi::consola {

// The flags of this process's window station (UOI_FLAGS); nothing when they
// cannot be read.
std::optional<uint32_t> BanderasEstacion();

// Whether a window on a station with these flags can be seen. A station
// without WSF_VISIBLE (a service's or a scheduled task's, in session 0)
// shows nothing, so a window there would wait for a click that never
// comes. Flags that cannot be read count as visible.
bool EstacionVisible(std::optional<uint32_t> banderas);

// The code page of output that does not go to a console: the console's
// output page when the process has a console, the OEM page otherwise.
UINT PaginaRedirigida();

// `texto` in code page `pagina`; a character it lacks becomes the page's
// default character.
QByteArray EnPagina(const QString& texto, UINT pagina);

}  // namespace zefi::consola
