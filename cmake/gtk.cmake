# The gtk backend (GTK 3 + WebKitGTK 4.1, tray, global shortcuts) and the program itself.
pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1 ayatana-appindicator3-0.1 keybinder-3.0)

file(GLOB_RECURSE SHELL_GTK_SOURCES CONFIGURE_DEPENDS src/shell/gtk/*.cpp)
add_library(orlo_shell_gtk STATIC ${SHELL_GTK_SOURCES})
target_link_libraries(orlo_shell_gtk PUBLIC orlo_shell PkgConfig::GTK)

# orlo_add_app(<target> <app config library>): the program linked with an embedded configuration.
function(orlo_add_app target config_lib)
  add_executable(${target} ${CMAKE_SOURCE_DIR}/src/lib/main.cpp)
  target_link_libraries(${target} PRIVATE orlo_core ${config_lib} orlo_shell_gtk)
endfunction()

orlo_add_app(orlo-halvek orlo_app_config_default)
