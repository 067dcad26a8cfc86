# Bounded libFuzzer runs as ctests: "fuzz_build" configures and builds tests/fuzz as a separate
# project with clang++-14 and the sanitizers; each tests/fuzz/<name>_fuzz.cpp then gets a test
# "fuzz_<name>" that runs it for ORLO_FUZZ_SECONDS from its seeds in tests/fuzz/corpus/<name>/.
# A crash, sanitizer report, leak or time-out fails the test. See tests/fuzz/CMakeLists.txt for
# adding a target.
set(ORLO_FUZZ_SECONDS 15 CACHE STRING "Seconds each fuzz target runs under ctest")
find_program(ORLO_FUZZ_CXX NAMES clang++-14)

set(fuzz_dir "${CMAKE_SOURCE_DIR}/tests/fuzz")
set(fuzz_bin "${CMAKE_BINARY_DIR}/fuzz")
file(GLOB fuzz_targets CONFIGURE_DEPENDS "${fuzz_dir}/*_fuzz.cpp")

if(NOT ORLO_FUZZ_CXX)
  message(WARNING "clang++-14 not found: the fuzz tests will report as skipped")
  add_test(NAME fuzz_build COMMAND ${CMAKE_COMMAND} -E echo "clang++-14 not found")
  set_tests_properties(fuzz_build PROPERTIES SKIP_REGULAR_EXPRESSION "not found")
  return()
endif()

add_test(NAME fuzz_build
         COMMAND ${CMAKE_COMMAND} -DMODE=build -DSOURCE_DIR=${fuzz_dir} -DBINARY_DIR=${fuzz_bin}
                 -DCXX=${ORLO_FUZZ_CXX} -P ${fuzz_dir}/run_fuzz.cmake)
set_tests_properties(fuzz_build PROPERTIES FIXTURES_SETUP orlo_fuzz TIMEOUT 900)

foreach(file IN LISTS fuzz_targets)
  get_filename_component(stem "${file}" NAME_WE)
  string(REGEX REPLACE "_fuzz$" "" name "${stem}")
  add_test(NAME fuzz_${name}
           COMMAND ${CMAKE_COMMAND} -DMODE=run -DBINARY_DIR=${fuzz_bin} -DTARGET=${name}
                   -DSEED_DIR=${fuzz_dir}/corpus/${name} -DSECONDS=${ORLO_FUZZ_SECONDS}
                   -P ${fuzz_dir}/run_fuzz.cmake)
  math(EXPR fuzz_timeout "${ORLO_FUZZ_SECONDS} * 3 + 60")
  set_tests_properties(fuzz_${name} PROPERTIES FIXTURES_REQUIRED orlo_fuzz TIMEOUT ${fuzz_timeout})
endforeach()
