# HttpClient against the in-process test server, and the transport pieces under it.
tolvane_add_gtest(http_client_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/http_client_test.cpp)
