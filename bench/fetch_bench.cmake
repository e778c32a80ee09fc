# bench/fetch: HttpClient against the curl command line on nginx over loopback. The peers live under
# tests/, so the benchmark exists only when the tests are built.
if(TARGET tolvane_test_peers)
  add_executable(fetch_bench ${CMAKE_CURRENT_LIST_DIR}/fetch.cpp)
  set_target_properties(fetch_bench PROPERTIES OUTPUT_NAME fetch)
  target_link_libraries(fetch_bench PRIVATE tolvane_core tolvane_test_peers benchmark::benchmark tolvane_warnings)
endif()
