# Everything compiled into the program: the configuration documents, the capability, the page
# scripts and the assets. Declarations live in src/util/embedded.hpp.
set(GEN "${CMAKE_CURRENT_BINARY_DIR}/generated")
file(MAKE_DIRECTORY "${GEN}" "${GEN}/scripts")
orlo_embed(shell_config_json "${ORLO_SHELL_CONFIG}" "${GEN}/shell_config_json.cpp")
orlo_embed(capability_json "${CMAKE_SOURCE_DIR}/src/context/capability.json" "${GEN}/capability_json.cpp")
# Each file of src/app/scripts is one page script; a folder there holds the parts of one script,
# joined here into a script of the folder's name (parts shared by several scripts are in shared/).
file(GLOB page_script_files CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/app/scripts/*.js")
foreach(joined event frame_links)
  orlo_join_script(${joined} "${CMAKE_SOURCE_DIR}/src/app/scripts/${joined}" "${GEN}/scripts/${joined}.js")
  list(APPEND page_script_files "${GEN}/scripts/${joined}.js")
endforeach()
list(SORT page_script_files)
orlo_embed_files(page_script "${GEN}/page_scripts.cpp" ${page_script_files})
orlo_embed_dir(asset_file "${CMAKE_SOURCE_DIR}/assets" "*" "${GEN}/asset_files.cpp")
set(ORLO_EMBEDDED_SOURCES
  "${GEN}/shell_config_json.cpp" "${GEN}/capability_json.cpp"
  "${GEN}/page_scripts.cpp" "${GEN}/asset_files.cpp")

# The application configuration is kept in a library of its own so that several applications
# (the program, and the end-to-end tests' applications) can be linked from one build:
#   orlo_app_config(<target> <json file> [EXTENSIONS_DIR <folder>])
# makes a static library defining app_config_json() and app_extensions_dir(). The folder of
# unpacked browser extensions has no key in the document, so the build names it here: an
# absolute path, "~" or "~/rest" (under the user's home folder at run time); empty for none.
function(orlo_app_config target json)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "EXTENSIONS_DIR" "")
  set(dir "${ARG_EXTENSIONS_DIR}")
  if(NOT dir STREQUAL "" AND NOT dir STREQUAL "~" AND NOT dir MATCHES "^~/" AND NOT IS_ABSOLUTE "${dir}")
    message(FATAL_ERROR "The extensions folder of ${target} must be an absolute path or ~/path: ${dir}")
  endif()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/generated/${target}.cpp")
  orlo_embed(app_config_json "${json}" "${out}")
  # Written only when it changes, so that a new configure run does not rebuild the program.
  set(dir_text "${CMAKE_CURRENT_BINARY_DIR}/generated/${target}_extensions_dir.txt")
  set(old_dir "")
  if(EXISTS "${dir_text}")
    file(READ "${dir_text}" old_dir)
  endif()
  if(NOT EXISTS "${dir_text}" OR NOT old_dir STREQUAL dir)
    file(WRITE "${dir_text}" "${dir}")
  endif()
  set(dir_out "${CMAKE_CURRENT_BINARY_DIR}/generated/${target}_extensions_dir.cpp")
  orlo_embed(app_extensions_dir "${dir_text}" "${dir_out}")
  add_library(${target} STATIC "${out}" "${dir_out}")
endfunction()

orlo_app_config(orlo_app_config_default "${ORLO_APP_CONFIG}" EXTENSIONS_DIR "${ORLO_EXTENSIONS_DIR}")
