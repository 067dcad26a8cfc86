# The download benchmark: a program, not a test. Run build/tests/orlo_bench_download by hand.
add_executable(orlo_bench_download
  ${CMAKE_SOURCE_DIR}/bench/download/download_bench.cpp
  ${CMAKE_SOURCE_DIR}/tests/unit/http_test_server.cpp)
target_include_directories(orlo_bench_download PRIVATE ${CMAKE_SOURCE_DIR}/tests/unit)
target_link_libraries(orlo_bench_download PRIVATE orlo_core orlo_app_config_default orlo_shell_fake)
