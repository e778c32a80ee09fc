# TOLVANE_SANITIZE builds everything with a sanitizer (the tsan and asan presets set it; clang):
#   thread   ThreadSanitizer
#   address  AddressSanitizer with LeakSanitizer and UndefinedBehaviorSanitizer; undefined behaviour ends
#            the program, as a race or a bad access does
set(TOLVANE_SANITIZE "" CACHE STRING "Build with a sanitizer: thread, address, or empty for none")
set_property(CACHE TOLVANE_SANITIZE PROPERTY STRINGS "" thread address)

if(TOLVANE_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread)
  add_link_options(-fsanitize=thread)
elseif(TOLVANE_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(NOT TOLVANE_SANITIZE STREQUAL "")
  message(FATAL_ERROR "TOLVANE_SANITIZE is thread, address or empty, not '${TOLVANE_SANITIZE}'")
endif()
