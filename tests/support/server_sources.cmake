# The in-process HTTP test server: exact bytes per request, chunks, pauses, stalls, endless bodies.
add_library(tolvane_test_server STATIC ${CMAKE_CURRENT_LIST_DIR}/test_http_server.cpp)
target_include_directories(tolvane_test_server PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(tolvane_test_server PUBLIC Threads::Threads PRIVATE tolvane_warnings)
target_link_libraries(tolvane_test_support INTERFACE tolvane_test_server)
