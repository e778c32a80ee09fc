# Real peers for the tests and benchmarks: child processes, temporary folders, loopback ports, nginx,
# tinyproxy, aria2c and certificates made with openssl. No GoogleTest and no Qt, so benchmarks link it too.
add_library(tolvane_test_peers STATIC
  ${CMAKE_CURRENT_LIST_DIR}/peer_process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_certificates.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nginx_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tinyproxy_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/aria2_daemon.cpp)
target_include_directories(tolvane_test_peers PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(tolvane_test_peers PUBLIC Threads::Threads PRIVATE tolvane_warnings)
target_link_libraries(tolvane_test_support INTERFACE tolvane_test_peers)
