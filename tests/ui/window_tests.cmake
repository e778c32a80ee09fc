# Anchored layout, text drop target and window modes.
tolvane_add_qtest(test_anchor_layout SOURCES test_anchor_layout.cpp LIBS tolvane_ui)
