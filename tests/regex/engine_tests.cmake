# Tests of the built-in pattern engine, CollectMatches and CRegExpATL.
tolvane_add_gtest(pattern_program_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/pattern_program_test.cpp
                                               ${CMAKE_CURRENT_LIST_DIR}/collect_matches_test.cpp
                                               ${CMAKE_CURRENT_LIST_DIR}/pattern_shortcuts_test.cpp)
