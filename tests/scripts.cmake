# Page-script tests: Node's test runner driving the system Chromium through playwright-core
# (installed by scripts/setup.sh from tests/scripts/package-lock.json), and WebKitGTK.
find_program(ORLO_NODE_EXECUTABLE node)
if(ORLO_NODE_EXECUTABLE)
  add_test(NAME page_scripts
    COMMAND ${ORLO_NODE_EXECUTABLE} --test --test-concurrency=4
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/scripts)
  set_tests_properties(page_scripts PROPERTIES TIMEOUT 600)

  # The same scripts in WebKitGTK, the program's engine, for the behaviour in which the engines
  # differ: WebKit's MiniBrowser driven by WebKitWebDriver (webkit2gtk-driver) under Xvfb.
  find_program(XVFB_RUN_FOR_SCRIPTS xvfb-run)
  find_program(WEBKIT_WEB_DRIVER WebKitWebDriver)
  file(GLOB WEBKIT_SCRIPT_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/scripts/webkit/*.webkit.mjs)
  if(XVFB_RUN_FOR_SCRIPTS AND WEBKIT_WEB_DRIVER AND WEBKIT_SCRIPT_TESTS)
    add_test(NAME page_scripts_webkit
      COMMAND ${XVFB_RUN_FOR_SCRIPTS} -a -s "-screen 0 1280x800x24 -nolisten tcp"
              ${ORLO_NODE_EXECUTABLE} --test ${WEBKIT_SCRIPT_TESTS}
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/scripts)
    # One at a time with the end-to-end tests: a web engine started beside them on a machine busy
    # with the rest of the suite can take longer than a test waits.
    set_tests_properties(page_scripts_webkit PROPERTIES TIMEOUT 300 RESOURCE_LOCK orlo_desktop_session
      # No accessibility bus and no compositing under Xvfb, as in the end-to-end tests.
      ENVIRONMENT "ORLO_WEBKIT_DRIVER=${WEBKIT_WEB_DRIVER};NO_AT_BRIDGE=1;GTK_A11Y=none;WEBKIT_DISABLE_COMPOSITING_MODE=1")
  else()
    message(WARNING "xvfb-run or WebKitWebDriver missing: the WebKitGTK page-script tests are not registered")
  endif()
else()
  message(WARNING "node not found: the page-script tests are not registered")
endif()
