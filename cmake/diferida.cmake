# Makes a delay-load import library from a MinGW import library: the same
# functions, but the DLL is loaded at the first call (through the helper of
# MinGW's runtime, LoadLibrary with the process's default search folders)
# instead of by the loader when the program starts, before the program can
# restrict where DLLs come from.
#
#   cmake -DNM=... -DDLLTOOL=... -DOBJCOPY=... -DIMPORTACION=libx.a -DSALIDA=out/libx.a -P diferida.cmake
foreach(v NM DLLTOOL OBJCOPY IMPORTACION SALIDA)
  if(NOT ${v})
    message(FATAL_ERROR "diferida.cmake: falta ${v}")
  endif()
endforeach()

execute_process(COMMAND ${DLLTOOL} --identify ${IMPORTACION} OUTPUT_VARIABLE dll OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE r)
if(NOT r EQUAL 0 OR dll STREQUAL "" OR dll MATCHES "[\n ]")
  message(FATAL_ERROR "diferida.cmake: ${IMPORTACION} does not name one DLL (${dll})")
endif()
# Each import's symbol "__imp__Name@N" (stdcall) or "__imp__Name" (cdecl):
# the definition lists "Name@N", and --kill-at imports it by "Name".
execute_process(COMMAND ${NM} ${IMPORTACION} OUTPUT_VARIABLE simbolos RESULT_VARIABLE r)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "diferida.cmake: ${NM} ${IMPORTACION} failed")
endif()
string(REGEX MATCHALL "[ \t]I __imp__[A-Za-z0-9_@?$]+" entradas "${simbolos}")
set(definicion "LIBRARY \"${dll}\"\nEXPORTS\n")
set(cuenta 0)
foreach(e IN LISTS entradas)
  string(REGEX REPLACE "^[ \t]I __imp__" "" nombre "${e}")
  string(APPEND definicion "${nombre}\n")
  math(EXPR cuenta "${cuenta} + 1")
endforeach()
if(cuenta EQUAL 0)
  message(FATAL_ERROR "diferida.cmake: no function in ${IMPORTACION}")
endif()
get_filename_component(carpeta ${SALIDA} DIRECTORY)
file(MAKE_DIRECTORY ${carpeta})
file(WRITE ${SALIDA}.def "${definicion}")
# Run in the output's folder: dlltool names the descriptor after the output
# as given, so it reads __DELAY_IMPORT_DESCRIPTOR_libx_a wherever the build
# tree is, the name that the program's table of descriptors uses.
get_filename_component(archivo ${SALIDA} NAME)
execute_process(COMMAND ${DLLTOOL} --kill-at --input-def ${archivo}.def --dllname ${dll} --output-delaylib ${archivo}
                WORKING_DIRECTORY ${carpeta} RESULT_VARIABLE r)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "diferida.cmake: ${DLLTOOL} failed for ${dll}")
endif()
# GNU ld drops the code section of an import library's member when nothing
# calls the function by its own name (code that calls through __imp_ needs
# no jump stub). In a delay-load member that section also holds the code
# that the function's slot points to until the first call, so the slot
# would be left at 0 and the first call would jump there. Marked as data,
# ld keeps it; it still lands in the program's .text, which is executable.
execute_process(COMMAND ${OBJCOPY} --rename-section ".text=.text$diferida,alloc,load,readonly,contents,data" ${SALIDA}
                RESULT_VARIABLE r)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "diferida.cmake: ${OBJCOPY} failed for ${SALIDA}")
endif()
