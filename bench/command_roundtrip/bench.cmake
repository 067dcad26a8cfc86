# Not a test: run by hand under a display, e.g.
#   xvfb-run -a build/bench_command_roundtrip 2000
add_executable(bench_command_roundtrip ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(bench_command_roundtrip PRIVATE orlo_shell_gtk)
