# The build under CMake's default generator (Unix Makefiles) as well as the Ninja build the
# suite runs in: a fresh build folder of its own, configured with Makefiles, builds the program
# and its icons (every custom command the program needs). Without the tests, and without a time
# limit of its own: a fresh build takes what the machine gives it.
if(NOT ORLO_BUILD_GTK)
  return()
endif()

add_test(NAME build.makefiles
  COMMAND ${CMAKE_COMMAND}
          "-DSOURCE=${CMAKE_SOURCE_DIR}" "-DBINARY=${CMAKE_BINARY_DIR}/makefiles-build"
          "-DAPP_CONFIG=${ORLO_APP_CONFIG}" "-DSHELL_CONFIG=${ORLO_SHELL_CONFIG}"
          "-DLAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}" -DJOBS=4
          -P "${CMAKE_CURRENT_SOURCE_DIR}/generators/makefiles_build.cmake")
# ctest counts the build's four compilers against its own parallel level.
set_tests_properties(build.makefiles PROPERTIES PROCESSORS 4 LABELS build)
