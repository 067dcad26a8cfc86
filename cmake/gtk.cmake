# The gtk backend (GTK 3 + WebKitGTK 4.1) and the program itself.
pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)

file(GLOB_RECURSE SHELL_GTK_SOURCES CONFIGURE_DEPENDS src/shell/gtk/*.cpp)
add_library(orlo_shell_gtk STATIC ${SHELL_GTK_SOURCES})
target_link_libraries(orlo_shell_gtk PUBLIC orlo_shell PkgConfig::GTK)

add_executable(orlo-halvek src/lib/main.cpp)
target_link_libraries(orlo-halvek PRIVATE orlo_core orlo_shell_gtk)
