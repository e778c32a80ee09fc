include(GoogleTest)

# Labels that choose what the sanitizer presets run (CMakePresets.json):
#   workers              the program drives worker threads or threads of its own (fetch and Stop, search,
#                        re-decode, page loading while they end, the hand-off, tolvane-cli's batch); the
#                        ThreadSanitizer preset builds those programs alone (less the ones it leaves out
#                        below), through the target tolvane_worker_tests, and runs the tests of that label
#   address_space_limit  the program lowers RLIMIT_AS, which the sanitizers' shadow memory defeats; both
#                        sanitizer presets leave it out
#   qprocess             the program starts children through QProcess, whose clone() stops the runtime of
#                        ThreadSanitizer (clang 14) with a failed internal check; the tsan preset leaves it
#                        out
# The AddressSanitizer preset runs every other test.
add_custom_target(tolvane_worker_tests)
function(tolvane_label_test_program name labels)
  if("workers" IN_LIST labels AND NOT "qprocess" IN_LIST labels AND NOT "address_space_limit" IN_LIST labels)
    add_dependencies(tolvane_worker_tests ${name})
  endif()
endfunction()

# tolvane_add_gtest(NAME SOURCES... [LIBS ...]): a GoogleTest program whose cases CTest sees one by one.
function(tolvane_add_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE tolvane_core tolvane_test_support GTest::gtest GTest::gtest_main
                                        tolvane_warnings ${ARG_LIBS})
  # GoogleTest programs test the Qt-free core: no moc or rcc scans.
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTORCC OFF)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}")
  tolvane_label_test_program(${name} "${ARG_LABELS}")
endfunction()

# tolvane_add_qtest(NAME SOURCES... [LIBS ...]): a Qt Test program run offscreen.
function(tolvane_add_qtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE Qt6::Test tolvane_warnings ${ARG_LIBS})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}"
                       ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TOLVANE_TEST=1")
  tolvane_label_test_program(${name} "${ARG_LABELS}")
endfunction()
