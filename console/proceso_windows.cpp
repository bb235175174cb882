#include "console/proceso.h"

namespace zefi::proceso {

// A Windows program gets no SIGPIPE, and a handle it lacks takes no number
// that a file opened later could get.
void Prepara() {}

}  // namespace zefi::proceso
