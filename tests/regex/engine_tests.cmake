# Tests of the built-in pattern engine, CollectMatches and CRegExpATL.
tolvane_add_gtest(pattern_program_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/pattern_program_test.cpp
                                               ${CMAKE_CURRENT_LIST_DIR}/collect_matches_test.cpp
                                               ${CMAKE_CURRENT_LIST_DIR}/pattern_shortcuts_test.cpp
                                               ${CMAKE_CURRENT_LIST_DIR}/pattern_analysis_test.cpp)

# PCRE2 is the reference engine of the differential test; only that test links it.
pkg_check_modules(TOLVANE_ENGINE_PCRE2 IMPORTED_TARGET libpcre2-16)
if(TOLVANE_ENGINE_PCRE2_FOUND)
  tolvane_add_gtest(pattern_pcre2_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/pattern_pcre2_test.cpp
                    LIBS PkgConfig::TOLVANE_ENGINE_PCRE2)
endif()
