# The download button and command 32772 against a real aria2c and nginx.
tolvane_add_qtest(test_download_handoff SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_download_handoff.cpp
                  LIBS tolvane_ui tolvane_ui_test_support tolvane_test_support)
