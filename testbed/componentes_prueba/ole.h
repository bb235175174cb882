// What ole.idl declares for widl, from the system's own headers.
#pragma once

#include <windows.h>

#include <oaidl.h>
