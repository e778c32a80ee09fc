# The fetch command on the real main dialog against the in-process HTTP server.
tolvane_add_qtest(test_fetch_command SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_fetch_command.cpp
                  LIBS tolvane_ui tolvane_ui_test_support tolvane_test_server)
