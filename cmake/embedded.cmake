# Everything compiled into the program: the two configuration documents, the capability,
# the page scripts and the asset table. Declarations live in src/util/embedded.hpp.
set(GEN "${CMAKE_CURRENT_BINARY_DIR}/generated")
file(MAKE_DIRECTORY "${GEN}")
orlo_embed(app_config_json "${ORLO_APP_CONFIG}" "${GEN}/app_config_json.cpp")
orlo_embed(shell_config_json "${CMAKE_SOURCE_DIR}/config/shell.json" "${GEN}/shell_config_json.cpp")
orlo_embed(capability_json "${CMAKE_SOURCE_DIR}/src/context/capability.json" "${GEN}/capability_json.cpp")
orlo_embed_dir(page_script "${CMAKE_SOURCE_DIR}/src/app/scripts" "*.js" "${GEN}/page_scripts.cpp")
orlo_embed_dir(asset_file "${CMAKE_SOURCE_DIR}/assets" "*" "${GEN}/asset_files.cpp")
set(ORLO_EMBEDDED_SOURCES
  "${GEN}/app_config_json.cpp" "${GEN}/shell_config_json.cpp" "${GEN}/capability_json.cpp"
  "${GEN}/page_scripts.cpp" "${GEN}/asset_files.cpp")
