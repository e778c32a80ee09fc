# HttpClient against real peers: nginx, tinyproxy and TLS certificates made at test time.
tolvane_add_gtest(http_peers_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/http_peers_test.cpp LABELS peers)
