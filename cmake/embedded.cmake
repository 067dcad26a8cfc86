# Everything compiled into the program: the configuration documents, the capability, the page
# scripts and the assets. Declarations live in src/util/embedded.hpp.
#
# The application configuration is kept in a library of its own so that several applications
# (the program, and the end-to-end tests' applications) can be linked from one build:
#   orlo_app_config(<target> <json file>)  makes a static library defining app_config_json().
set(GEN "${CMAKE_CURRENT_BINARY_DIR}/generated")
file(MAKE_DIRECTORY "${GEN}")
orlo_embed(shell_config_json "${CMAKE_SOURCE_DIR}/config/shell.json" "${GEN}/shell_config_json.cpp")
orlo_embed(capability_json "${CMAKE_SOURCE_DIR}/src/context/capability.json" "${GEN}/capability_json.cpp")
orlo_embed_dir(page_script "${CMAKE_SOURCE_DIR}/src/app/scripts" "*.js" "${GEN}/page_scripts.cpp")
orlo_embed_dir(asset_file "${CMAKE_SOURCE_DIR}/assets" "*" "${GEN}/asset_files.cpp")
set(ORLO_EMBEDDED_SOURCES
  "${GEN}/shell_config_json.cpp" "${GEN}/capability_json.cpp"
  "${GEN}/page_scripts.cpp" "${GEN}/asset_files.cpp")

function(orlo_app_config target json)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/generated/${target}.cpp")
  orlo_embed(app_config_json "${json}" "${out}")
  add_library(${target} STATIC "${out}")
endfunction()

orlo_app_config(orlo_app_config_default "${ORLO_APP_CONFIG}")
