# Anchored layout, text drop target and window modes.
tolvane_add_qtest(test_anchor_layout SOURCES test_anchor_layout.cpp LIBS tolvane_ui)
tolvane_add_qtest(test_window_conveniences SOURCES test_window_conveniences.cpp
                  LIBS tolvane_ui)
