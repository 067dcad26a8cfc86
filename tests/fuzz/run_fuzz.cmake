# Builds the fuzz project (MODE=build) or runs one target for a bounded time (MODE=run).
# Called by the ctests tests/fuzz.cmake registers; fails on a build error or a finding.
#   MODE=build: SOURCE_DIR, BINARY_DIR, CXX
#   MODE=run:   BINARY_DIR, TARGET, SEED_DIR, SECONDS
if(MODE STREQUAL "build")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G Ninja
            -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "configuring the fuzz targets failed")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "building the fuzz targets failed")
  endif()
elseif(MODE STREQUAL "run")
  set(work "${BINARY_DIR}/work/${TARGET}")
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}/corpus" "${work}/artifacts")
  # New inputs go to the scratch corpus; the committed seeds are only read.
  execute_process(
    COMMAND "${BINARY_DIR}/${TARGET}_fuzz" -max_total_time=${SECONDS} -timeout=10
            -rss_limit_mb=2048 -max_len=2048 -seed=1 -print_final_stats=1
            -artifact_prefix=${work}/artifacts/ "${work}/corpus" "${SEED_DIR}"
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    file(GLOB findings "${work}/artifacts/*")
    message(FATAL_ERROR "fuzz target ${TARGET} failed (${rc}); reproducer(s): ${findings}")
  endif()
else()
  message(FATAL_ERROR "MODE must be build or run")
endif()
