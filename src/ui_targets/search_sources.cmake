# The body page's search: the body text widget with its line-number gutter and highlighting, and the
# common patterns dialog.
target_sources(tolvane_ui PRIVATE
  ${TOLVANE_SRC}/ui/pages/body_text_edit.cpp
  ${TOLVANE_SRC}/ui/pages/line_number_gutter.cpp
  ${TOLVANE_SRC}/ui/pages/ui_reg_express.cpp
)
