# The built-in pattern engine and the strategy that searches with it.
target_sources(tolvane_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pattern_program.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/collect_matches.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/regexp_atl.cpp)
