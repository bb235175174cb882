# Makes a delay-load import library from a MinGW import library: the same
# functions, but the DLL is loaded at the first call (through the helper of
# MinGW's runtime, LoadLibrary with the process's default search folders)
# instead of by the loader when the program starts, before the program can
# restrict where DLLs come from.
#
#   cmake -DNM=... -DDLLTOOL=... -DIMPORTACION=libx.a -DSALIDA=out/libx.a -P diferida.cmake
foreach(v NM DLLTOOL IMPORTACION SALIDA)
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
execute_process(COMMAND ${DLLTOOL} --kill-at --input-def ${SALIDA}.def --dllname ${dll} --output-delaylib ${SALIDA}
                RESULT_VARIABLE r)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "diferida.cmake: ${DLLTOOL} failed for ${dll}")
endif()
