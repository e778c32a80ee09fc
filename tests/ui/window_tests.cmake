# Anchored layout, text drop target and window modes.
tolvane_add_qtest(test_anchor_layout SOURCES test_anchor_layout.cpp LIBS tolvane_ui)
tolvane_add_qtest(test_window_conveniences SOURCES test_window_conveniences.cpp
                  LIBS tolvane_ui)

# The floating box on a real X server: under xvfb-run when it is there, else the test skips.
add_executable(test_floating_box_screen test_floating_box_screen.cpp)
target_link_libraries(test_floating_box_screen PRIVATE Qt6::Test tolvane_ui tolvane_warnings)
find_program(TOLVANE_XVFB_RUN xvfb-run)
if(TOLVANE_XVFB_RUN)
  add_test(NAME test_floating_box_screen
           COMMAND ${TOLVANE_XVFB_RUN} -a -s "-screen 0 1024x768x24" $<TARGET_FILE:test_floating_box_screen>)
  set_tests_properties(test_floating_box_screen PROPERTIES TIMEOUT 300
                       ENVIRONMENT "QT_QPA_PLATFORM=xcb;TOLVANE_TEST=1")
else()
  add_test(NAME test_floating_box_screen COMMAND test_floating_box_screen)
  set_tests_properties(test_floating_box_screen PROPERTIES TIMEOUT 300
                       ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TOLVANE_TEST=1")
endif()
