# Cross toolchain for the Windows program: Debian's MinGW-w64 (posix threads,
# which Qt needs), 32-bit, because the installed system's components are
# 32-bit in-process servers that only a 32-bit process can load.
# tools/qt-windows.sh builds Qt with it; the program is then configured
# through that Qt's qt.toolchain.cmake, which loads this.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZEFI_MINGW i686-w64-mingw32)

set(CMAKE_C_COMPILER ${ZEFI_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZEFI_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${ZEFI_MINGW}-windres)

# SSE2 arithmetic rather than the x87 unit: every machine that runs
# Windows 10 has it, and doubles then round as on the 64-bit build.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

set(CMAKE_FIND_ROOT_PATH /usr/${ZEFI_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs run here under Wine (a 64-bit prefix runs 32-bit programs).
find_program(ZEFI_WINE NAMES wine wine64)
if(ZEFI_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZEFI_WINE})
endif()
