# The gtk backend (GTK 3 + WebKitGTK 4.1, tray, global shortcuts) and the program itself.
pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1 keybinder-3.0 x11)
# The tray's indicator library is opened when the first tray is built
# (shell/gtk/services/indicator_library): only its headers are used at build time.
pkg_check_modules(INDICATOR REQUIRED ayatana-appindicator3-0.1)
pkg_check_modules(WEBKIT_WEB_EXTENSION REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)

set(GTK_GEN "${CMAKE_CURRENT_BINARY_DIR}/generated/gtk")
file(MAKE_DIRECTORY "${GTK_GEN}")

# The web-process extension: loaded by WebKit into every web process, it carries page command
# calls to the UI process stamped with the calling frame's real address.
set(WEB_EXTENSION_DIR "${CMAKE_SOURCE_DIR}/src/shell/gtk/web_extension")
orlo_embed(internals_js "${WEB_EXTENSION_DIR}/internals.js" "${GTK_GEN}/internals_js.cpp")
add_library(orlo_web_extension MODULE
  "${WEB_EXTENSION_DIR}/orlo_web_extension.cpp" "${GTK_GEN}/internals_js.cpp")
target_include_directories(orlo_web_extension PRIVATE src)
target_link_libraries(orlo_web_extension PRIVATE PkgConfig::WEBKIT_WEB_EXTENSION)
# The extension runtime's side in the web process: content-script worlds and the `chrome` object.
orlo_embed(extension_api_js "${WEB_EXTENSION_DIR}/extension_api.js" "${GTK_GEN}/extension_api_js.cpp")
target_sources(orlo_web_extension PRIVATE
  "${WEB_EXTENSION_DIR}/extension_worlds.cpp" "${GTK_GEN}/extension_api_js.cpp"
  "${CMAKE_SOURCE_DIR}/src/shell/json_text.cpp"
  "${CMAKE_SOURCE_DIR}/src/shell/webext/match_pattern.cpp"
  "${CMAKE_SOURCE_DIR}/src/shell/webext/locale_messages.cpp")
target_link_libraries(orlo_web_extension PRIVATE nlohmann_json::nlohmann_json)
set_target_properties(orlo_web_extension PROPERTIES
  PREFIX "lib" CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

# The extension is compiled into the backend, which writes it out where WebKit can load it.
# Embedded without its debug information (twenty times its code's size): every start hashes it
# and a fresh profile writes it out.
set(WEB_EXTENSION_EMBEDDED "$<TARGET_FILE:orlo_web_extension>")
set(WEB_EXTENSION_STRIP_STEP)
if(CMAKE_STRIP)
  set(WEB_EXTENSION_EMBEDDED "${GTK_GEN}/liborlo_web_extension.stripped.so")
  set(WEB_EXTENSION_STRIP_STEP COMMAND ${CMAKE_STRIP} --strip-unneeded -o
      "${WEB_EXTENSION_EMBEDDED}" "$<TARGET_FILE:orlo_web_extension>")
endif()
add_custom_command(
  OUTPUT "${GTK_GEN}/web_extension_library.cpp"
  ${WEB_EXTENSION_STRIP_STEP}
  COMMAND ${CMAKE_COMMAND} -DSYMBOL=web_extension_library "-DINPUT=${WEB_EXTENSION_EMBEDDED}"
          "-DOUTPUT=${GTK_GEN}/web_extension_library.cpp" -P "${ORLO_EMBED_SCRIPT}"
  DEPENDS orlo_web_extension "$<TARGET_FILE:orlo_web_extension>" "${ORLO_EMBED_SCRIPT}"
  COMMENT "Embedding the web-process extension"
  VERBATIM)

# A test build of the extension with a probe pages can ask what their web process sees; test
# programs link it in place of the real one.
get_target_property(WEB_EXTENSION_SOURCES orlo_web_extension SOURCES)
add_library(orlo_web_extension_probe MODULE ${WEB_EXTENSION_SOURCES})
target_include_directories(orlo_web_extension_probe PRIVATE src)
target_compile_definitions(orlo_web_extension_probe PRIVATE ORLO_WEB_PROCESS_PROBE)
target_link_libraries(orlo_web_extension_probe PRIVATE PkgConfig::WEBKIT_WEB_EXTENSION
                      nlohmann_json::nlohmann_json)
set_target_properties(orlo_web_extension_probe PROPERTIES
  PREFIX "lib" CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
add_custom_command(
  OUTPUT "${GTK_GEN}/web_extension_probe_library.cpp"
  COMMAND ${CMAKE_COMMAND} -DSYMBOL=web_extension_library
          "-DINPUT=$<TARGET_FILE:orlo_web_extension_probe>"
          "-DOUTPUT=${GTK_GEN}/web_extension_probe_library.cpp" -P "${ORLO_EMBED_SCRIPT}"
  DEPENDS orlo_web_extension_probe "$<TARGET_FILE:orlo_web_extension_probe>" "${ORLO_EMBED_SCRIPT}"
  COMMENT "Embedding the web-process extension with its test probe"
  VERBATIM)
# Linked as objects, they come before the backend's archive, whose own copy is then not used.
add_library(orlo_web_extension_probe_embedded OBJECT "${GTK_GEN}/web_extension_probe_library.cpp")

file(GLOB_RECURSE SHELL_GTK_SOURCES CONFIGURE_DEPENDS src/shell/gtk/*.cpp)
list(FILTER SHELL_GTK_SOURCES EXCLUDE REGEX "src/shell/gtk/web_extension/")
add_library(orlo_shell_gtk STATIC ${SHELL_GTK_SOURCES} "${GTK_GEN}/web_extension_library.cpp")
target_link_libraries(orlo_shell_gtk PUBLIC orlo_shell PkgConfig::GTK)
target_include_directories(orlo_shell_gtk PRIVATE ${INDICATOR_INCLUDE_DIRS})
target_compile_options(orlo_shell_gtk PRIVATE ${INDICATOR_CFLAGS_OTHER})

# orlo_add_app(<target> <app config library>): the program linked with an embedded configuration.
function(orlo_add_app target config_lib)
  add_executable(${target} ${CMAKE_SOURCE_DIR}/src/lib/main.cpp)
  target_link_libraries(${target} PRIVATE orlo_core ${config_lib} orlo_shell_gtk)
endfunction()

orlo_add_app(orlo-halvek orlo_app_config_default)

# Benchmarks of the gtk backend (run by hand, not by CTest).
include(${CMAKE_SOURCE_DIR}/bench/command_roundtrip/bench.cmake)
