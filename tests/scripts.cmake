# Page-script tests: Node's test runner driving the system Chromium through playwright-core
# (installed by scripts/setup.sh from tests/scripts/package-lock.json).
find_program(ORLO_NODE_EXECUTABLE node)
if(ORLO_NODE_EXECUTABLE)
  add_test(NAME page_scripts
    COMMAND ${ORLO_NODE_EXECUTABLE} --test --test-concurrency=4
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/scripts)
  set_tests_properties(page_scripts PROPERTIES TIMEOUT 600)
else()
  message(WARNING "node not found: the page-script tests are not registered")
endif()
