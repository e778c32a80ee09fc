# The automation layer: the dispatch driver, the ProgID registry and the aria2 adapter.
target_sources(tolvane_ui PRIVATE
  ${TOLVANE_SRC}/platform/automation/automation_exception.cpp
  ${TOLVANE_SRC}/platform/automation/dispatch_object.cpp
  ${TOLVANE_SRC}/platform/automation/dispatch_driver.cpp
  ${TOLVANE_SRC}/platform/automation/object_registry.cpp
  ${TOLVANE_SRC}/platform/automation/aria2_agent.cpp)
target_link_libraries(tolvane_ui PRIVATE CURL::libcurl)
