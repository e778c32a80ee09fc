# bench/ui_fetch: Get through the main window to the painted body, beside the bare exchange plus one
# setPlainText, and the event loop's largest stall during a 100 MB fetch. Offscreen Qt widgets; the
# in-process test server lives under tests/, so the benchmark exists only when the tests are built.
if(TARGET tolvane_ui AND TARGET tolvane_test_server)
  add_executable(ui_fetch_bench ${CMAKE_CURRENT_LIST_DIR}/ui_fetch.cpp)
  set_target_properties(ui_fetch_bench PROPERTIES OUTPUT_NAME ui_fetch)
  target_link_libraries(ui_fetch_bench PRIVATE tolvane_ui tolvane_test_server benchmark::benchmark tolvane_warnings)
endif()
