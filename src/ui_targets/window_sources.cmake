# Anchored layout, text drop target and window modes.
target_sources(tolvane_ui PRIVATE ${TOLVANE_SRC}/platform/ui/anchor_layout.cpp)
