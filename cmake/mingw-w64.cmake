# Cross toolchain for the Windows program: Debian's MinGW-w64 (posix threads,
# which Qt needs), 64-bit. tools/qt-windows.sh builds Qt with it; the program
# is then configured through that Qt's qt.toolchain.cmake, which loads this.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZEFI_MINGW x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${ZEFI_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZEFI_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${ZEFI_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZEFI_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs run here under Wine.
find_program(ZEFI_WINE NAMES wine wine64)
if(ZEFI_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZEFI_WINE})
endif()
