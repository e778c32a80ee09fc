# bench/body_search: the body page's Search from the press to the painted highlighting, both engines,
# and scrolling through a body with 100,000 highlighted ranges. Offscreen Qt widgets.
if(TARGET tolvane_ui)
  add_executable(body_search_bench ${CMAKE_CURRENT_LIST_DIR}/body_search.cpp)
  set_target_properties(body_search_bench PROPERTIES OUTPUT_NAME body_search)
  target_link_libraries(body_search_bench PRIVATE tolvane_ui benchmark::benchmark tolvane_warnings)
endif()
