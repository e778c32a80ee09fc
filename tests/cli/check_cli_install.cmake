cmake_minimum_required(VERSION 3.25)
# Installs the build into a scratch prefix and checks tolvane-cli there: the program and its man page in
# their places, no Qt among the libraries it needs, and a run with no display. Run by CTest:
# cmake -DBUILD_DIR=... -DPREFIX=... -P
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/InstallIntoScratchPrefix.cmake)
foreach(f bin/tolvane-cli share/man/man1/tolvane-cli.1)
  if(NOT EXISTS "${PREFIX}/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

# The man page is --help: every option is in it, its hyphens written as groff's "\-".
file(READ "${PREFIX}/share/man/man1/tolvane-cli.1" man)
foreach(option include head output utf16 json json-lines regex engine count aria2 charset user-agent header cookie
               proxy max-time max-body input jobs unordered quiet)
  string(REPLACE "-" "\\-" written "--${option}")
  string(FIND "${man}" "${written}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the man page lacks --${option}")
  endif()
endforeach()

find_program(READELF readelf REQUIRED)
execute_process(COMMAND "${READELF}" --dynamic "${PREFIX}/bin/tolvane-cli" OUTPUT_VARIABLE dynamic
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT dynamic MATCHES "libcurl")
  message(FATAL_ERROR "readelf could not list the libraries tolvane-cli needs: ${rc}")
endif()
if(dynamic MATCHES "libQt")
  message(FATAL_ERROR "tolvane-cli needs Qt:\n${dynamic}")
endif()

execute_process(COMMAND env -u DISPLAY -u WAYLAND_DISPLAY "${PREFIX}/bin/tolvane-cli" --version
                OUTPUT_VARIABLE version RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT version MATCHES "^tolvane-cli [0-9]")
  message(FATAL_ERROR "the installed tolvane-cli does not run without a display: ${rc} ${version}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
