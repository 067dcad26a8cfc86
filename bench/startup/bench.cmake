# Not a test: the start-up benchmark, run by hand (see run.py).
add_executable(bench_startup_bare ${CMAKE_CURRENT_LIST_DIR}/bare_window.cpp)
target_link_libraries(bench_startup_bare PRIVATE PkgConfig::GTK)
