# Anchored layout, text drop target and window modes.
tolvane_add_qtest(test_anchor_layout SOURCES test_anchor_layout.cpp LIBS tolvane_ui)
tolvane_add_qtest(test_window_conveniences SOURCES test_window_conveniences.cpp
                  LIBS tolvane_ui)

# On a real X server: the floating box as the screen shows it, and text dragged from another program.
# Under xvfb-run when it is there, else the tests skip.
add_executable(tolvane_test_drag_source drag_source_tool.cpp)
target_link_libraries(tolvane_test_drag_source PRIVATE Qt6::Widgets tolvane_warnings)
add_executable(test_floating_box_screen test_floating_box_screen.cpp)
target_link_libraries(test_floating_box_screen PRIVATE Qt6::Test tolvane_ui tolvane_warnings)
add_executable(test_x11_drop test_x11_drop.cpp)
target_link_libraries(test_x11_drop PRIVATE Qt6::Test tolvane_ui tolvane_warnings ${CMAKE_DL_LIBS})
target_compile_definitions(test_x11_drop PRIVATE
                           TOLVANE_DRAG_SOURCE="$<TARGET_FILE:tolvane_test_drag_source>")
add_dependencies(test_x11_drop tolvane_test_drag_source)
find_program(TOLVANE_XVFB_RUN xvfb-run)
foreach(x11_test IN ITEMS test_floating_box_screen test_x11_drop)
  if(TOLVANE_XVFB_RUN)
    add_test(NAME ${x11_test}
             COMMAND ${TOLVANE_XVFB_RUN} -a -s "-screen 0 1600x1000x24" $<TARGET_FILE:${x11_test}>)
    set_tests_properties(${x11_test} PROPERTIES TIMEOUT 300 ENVIRONMENT "QT_QPA_PLATFORM=xcb;TOLVANE_TEST=1")
  else()
    add_test(NAME ${x11_test} COMMAND ${x11_test})
    set_tests_properties(${x11_test} PROPERTIES TIMEOUT 300
                         ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TOLVANE_TEST=1")
  endif()
endforeach()
