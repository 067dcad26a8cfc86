# Installing: the install tree of the program (any prefix, under DESTDIR), checked with the
# desktop's own validators, and its Debian package checked with lintian; a package is installed,
# started and removed by tests/e2e/test_program_install.py.
if(NOT ORLO_BUILD_GTK)
  return()
endif()

# An application for another site, installed and packaged under names of its own (the shell
# configuration tests/e2e/apps/shell_install.json), so that it never clashes with the program's
# files or package. Its executable is the end-to-end application of program_install.json.
if(TARGET orlo-e2e-program-install)
  orlo_install_app(orlo-e2e-program-install
    SHELL_CONFIG ${CMAKE_CURRENT_SOURCE_DIR}/e2e/apps/shell_install.json
    APP_CONFIG ${CMAKE_CURRENT_SOURCE_DIR}/e2e/apps/program_install.json
    COMPONENT e2e-install EXCLUDE_FROM_ALL
    CPACK_CONFIG ${CMAKE_CURRENT_BINARY_DIR}/packaging/orlo-e2e-program-install/CPackConfig.cmake)
endif()

find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME install
  COMMAND ${Python3_EXECUTABLE} -m unittest -v test_install
  WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/install)
# Packing, lintian and apt take what a busy machine gives them: the install tests have no time
# limit shorter than CI's own (ctest --timeout, or the CI job's).
set_tests_properties(install PROPERTIES
  ENVIRONMENT "ORLO_BUILD_DIR=${CMAKE_BINARY_DIR};ORLO_SHELL_CONFIG=${ORLO_SHELL_CONFIG};ORLO_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
  LABELS install)

if(TEST e2e.test_program_install)
  set_property(TEST e2e.test_program_install PROPERTY TIMEOUT)
endif()
