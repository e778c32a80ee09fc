# Installs the build in BUILD_DIR into the scratch prefix PREFIX, emptied first: the start of the scripts
# that check the installed layout (tests/ui/check_install.cmake, tests/cli/check_cli_install.cmake).
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" RESULT_VARIABLE rc
                OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
