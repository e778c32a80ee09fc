# The Boost.Xpressive strategy and the factory that picks a strategy by engine value.
target_sources(tolvane_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/regexp_boost.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/regexp_strategy.cpp)
