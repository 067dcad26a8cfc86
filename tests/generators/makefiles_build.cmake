# Configures SOURCE into a fresh BINARY folder with Unix Makefiles and builds the program and its
# icons there, with JOBS compilers; checks that each icon was written. The folder is removed
# when everything passed, and kept to look into otherwise.
foreach(name SOURCE BINARY APP_CONFIG SHELL_CONFIG JOBS)
  if(NOT DEFINED ${name} OR "${${name}}" STREQUAL "")
    message(FATAL_ERROR "makefiles_build.cmake needs -D${name}=")
  endif()
endforeach()

# A folder left by an earlier run would hide folders that only a fresh build must create.
file(REMOVE_RECURSE "${BINARY}")

set(configure_options -DORLO_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Debug
    "-DORLO_APP_CONFIG=${APP_CONFIG}" "-DORLO_SHELL_CONFIG=${SHELL_CONFIG}")
if(NOT LAUNCHER STREQUAL "")
  list(APPEND configure_options "-DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER}"
       "-DCMAKE_C_COMPILER_LAUNCHER=${LAUNCHER}")
endif()
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${BINARY}" -G "Unix Makefiles" ${configure_options}
  COMMAND_ERROR_IS_FATAL ANY)

file(READ "${SHELL_CONFIG}" shell_json)
string(JSON binary GET "${shell_json}" mainBinaryName)
execute_process(
  COMMAND "${CMAKE_COMMAND}" --build "${BINARY}" --parallel ${JOBS}
          --target "orlo-halvek" "orlo-halvek_icons"
  COMMAND_ERROR_IS_FATAL ANY)

if(NOT EXISTS "${BINARY}/${binary}")
  message(FATAL_ERROR "The Makefiles build has no ${BINARY}/${binary}")
endif()
file(GLOB icon_assets "${SOURCE}/assets/icon_*.rgba.br")
if(NOT icon_assets)
  message(FATAL_ERROR "No icons in ${SOURCE}/assets")
endif()
foreach(asset IN LISTS icon_assets)
  get_filename_component(asset_name "${asset}" NAME)
  string(REGEX REPLACE "^icon_([0-9]+)\\.rgba\\.br$" "\\1" size "${asset_name}")
  if(NOT EXISTS "${BINARY}/packaging/${binary}/icons/${size}.png")
    message(FATAL_ERROR "The Makefiles build wrote no ${size} px icon")
  endif()
endforeach()

file(REMOVE_RECURSE "${BINARY}")
