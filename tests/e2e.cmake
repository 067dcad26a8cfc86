# End-to-end tests: the real gtk backend under Xvfb against a local HTTP server on 127.0.0.1.
# Each tests/e2e/test_*.py is one CTest test, run under its own X server and session bus.
if(NOT ORLO_BUILD_GTK)
  return()
endif()

find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(XVFB_RUN xvfb-run)
find_program(DBUS_RUN_SESSION dbus-run-session)

add_executable(shell_driver ${CMAKE_CURRENT_SOURCE_DIR}/e2e/shell_driver.cpp)
# With the web-process probe (see cmake/gtk.cmake) in place of the plain extension.
target_link_libraries(shell_driver PRIVATE orlo_web_extension_probe_embedded orlo_shell_gtk)

# The program built with an end-to-end test configuration, for tests of the whole program.
orlo_app_config(orlo_e2e_app_config ${CMAKE_CURRENT_SOURCE_DIR}/e2e/apps/basic.json)
orlo_add_app(orlo-e2e-basic orlo_e2e_app_config)

# Applications of the command and gate tests: each configures its own fixed port, so that test
# files running at the same time never share an origin.
foreach(app commands_download commands_window commands_notify gate)
  string(REPLACE "_" "-" app_name "${app}")
  orlo_app_config(orlo_e2e_${app}_config ${CMAKE_CURRENT_SOURCE_DIR}/e2e/apps/${app}.json)
  orlo_add_app(orlo-e2e-${app_name} orlo_e2e_${app}_config)
endforeach()

# A stand-in for the desktop's file manager on the session bus.
add_executable(e2e_file_manager ${CMAKE_CURRENT_SOURCE_DIR}/e2e/file_manager_standin.cpp)
target_link_libraries(e2e_file_manager PRIVATE PkgConfig::GTK)

# One application per program test file, each on a port of its own (see its JSON file), so
# that the files can run side by side.
file(GLOB E2E_PROGRAM_APPS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/e2e/apps/program_*.json)
foreach(app_json IN LISTS E2E_PROGRAM_APPS)
  get_filename_component(app "${app_json}" NAME_WE)
  string(REPLACE "_" "-" app_target "orlo-e2e-${app}")
  orlo_app_config(orlo_e2e_${app}_config ${app_json})
  orlo_add_app(${app_target} orlo_e2e_${app}_config)
endforeach()

# The application of the extension tests: extensions come from "~/extensions" of the test's
# private home.
orlo_app_config(orlo_e2e_extensions_config ${CMAKE_CURRENT_SOURCE_DIR}/e2e/apps/extensions.json
                EXTENSIONS_DIR "~/extensions")
orlo_add_app(orlo-e2e-extensions orlo_e2e_extensions_config)
# The same with further windows allowed.
orlo_app_config(orlo_e2e_extensions_multi_config
                ${CMAKE_CURRENT_SOURCE_DIR}/e2e/apps/extensions_multi.json
                EXTENSIONS_DIR "~/extensions")
orlo_add_app(orlo-e2e-extensions-multi orlo_e2e_extensions_multi_config)

# The desktop's tray host, played by the tests.
add_executable(e2e_tray_host ${CMAKE_CURRENT_SOURCE_DIR}/e2e/tray_host.cpp)
target_link_libraries(e2e_tray_host PRIVATE PkgConfig::GTK)
# A screen reader, played by the tests: a client of the accessibility bus.
pkg_check_modules(ATSPI REQUIRED IMPORTED_TARGET atspi-2 gobject-2.0)
add_executable(e2e_screen_reader ${CMAKE_CURRENT_SOURCE_DIR}/e2e/screen_reader.cpp)
target_link_libraries(e2e_screen_reader PRIVATE PkgConfig::ATSPI)
# Preloaded by a tray test: the tray library's bus connection arrives late.
add_library(e2e_late_session_bus MODULE ${CMAKE_CURRENT_SOURCE_DIR}/e2e/late_session_bus.c)
target_link_libraries(e2e_late_session_bus PRIVATE PkgConfig::GTK ${CMAKE_DL_LIBS})

# The start-up benchmark's bare window (run by hand with bench/startup/run.py).
include(${CMAKE_SOURCE_DIR}/bench/startup/bench.cmake)

if(NOT XVFB_RUN OR NOT DBUS_RUN_SESSION)
  message(WARNING "xvfb-run or dbus-run-session missing: end-to-end tests are not registered")
  return()
endif()

file(GLOB E2E_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/e2e/test_*.py)
foreach(test_file IN LISTS E2E_TESTS)
  get_filename_component(name "${test_file}" NAME_WE)
  add_test(NAME e2e.${name}
    COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x800x24 -nolisten tcp"
            ${DBUS_RUN_SESSION} -- ${Python3_EXECUTABLE} -m unittest -v ${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/e2e)
  set_tests_properties(e2e.${name} PROPERTIES
    TIMEOUT 240
    ENVIRONMENT "ORLO_SHELL_DRIVER=$<TARGET_FILE:shell_driver>;ORLO_E2E_ARTIFACTS=${CMAKE_CURRENT_BINARY_DIR}/e2e-artifacts;ORLO_E2E_BIN_DIR=$<TARGET_FILE_DIR:orlo-e2e-basic>;ORLO_E2E_BIN=$<TARGET_FILE_DIR:orlo-e2e-basic>;ORLO_E2E_FILE_MANAGER=$<TARGET_FILE:e2e_file_manager>;ORLO_E2E_TRAY_HOST=$<TARGET_FILE:e2e_tray_host>;ORLO_E2E_LATE_SESSION_BUS=$<TARGET_FILE:e2e_late_session_bus>"
    LABELS e2e
    # Each file starts its own X server and programs; one at a time keeps their timing honest
    # on a machine busy with the rest of the suite.
    RESOURCE_LOCK orlo_desktop_session)
endforeach()
