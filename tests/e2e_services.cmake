# End-to-end tests of the desktop services against real peers on this machine: a D-Bus session
# with a notification daemon, X11 under Xvfb, several processes of one program.
if(NOT TARGET orlo_shell_gtk)
  return()
endif()

set(E2E_SERVICES_DIR ${CMAKE_CURRENT_SOURCE_DIR}/e2e_services)
foreach(driver notify single_instance geometry shortcut tray opener image)
  add_executable(e2e_${driver}_driver ${E2E_SERVICES_DIR}/${driver}_driver.cpp)
  target_link_libraries(e2e_${driver}_driver PRIVATE orlo_shell_gtk orlo_shell_fake)
endforeach()

foreach(suite notifications single_instance geometry shortcut tray opener image)
  add_test(NAME e2e_services.${suite}
           COMMAND bash ${E2E_SERVICES_DIR}/${suite}.sh $<TARGET_FILE_DIR:e2e_notify_driver>)
  set_tests_properties(e2e_services.${suite} PROPERTIES TIMEOUT 120 LABELS e2e RESOURCE_LOCK orlo_desktop_session)
endforeach()
