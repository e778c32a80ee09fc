# The body page's search, highlighting and extraction, the common patterns dialog and the gutter.
tolvane_add_qtest(test_body_page SOURCES test_body_page.cpp LIBS tolvane_ui tolvane_ui_test_support)
