# bench/regex_engines: the built-in pattern engine beside Boost.Xpressive, PCRE2 and std::regex.
pkg_check_modules(TOLVANE_BENCH_PCRE2 REQUIRED IMPORTED_TARGET libpcre2-16)
add_executable(regex_engines ${CMAKE_CURRENT_LIST_DIR}/regex_engines.cpp)
target_link_libraries(regex_engines PRIVATE tolvane_core benchmark::benchmark PkgConfig::TOLVANE_BENCH_PCRE2
                                            tolvane_warnings)
