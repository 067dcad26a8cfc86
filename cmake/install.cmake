# Installing the program as a desktop application: the executable, a desktop entry, the window
# icon in the hicolor theme, AppStream metainfo and the Debian package's documents; and a CPack
# configuration that packs them into a Debian package. Every name comes from the shell
# configuration the program embeds, so a build for another site installs beside this one.
#
#   orlo_install_app(<target> SHELL_CONFIG <json> APP_CONFIG <json> COMPONENT <name>
#                    CPACK_CONFIG <file> [EXCLUDE_FROM_ALL])
# gives the executable the shell configuration's `mainBinaryName`, installs the files above as
# one install component, and writes the CPack configuration of that component's package.

set(ORLO_PACKAGING_DIR "${CMAKE_SOURCE_DIR}/packaging")

# The desktop's icons are PNG files; the program carries raw RGBA.
add_executable(orlo_icon_png "${ORLO_PACKAGING_DIR}/icon_png.cpp")
find_package(ZLIB REQUIRED)
target_link_libraries(orlo_icon_png PRIVATE orlo_shell ZLIB::ZLIB)

# The sizes the program carries: assets/icon_<size>.rgba.br.
file(GLOB ORLO_ICON_ASSETS CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/assets/icon_*.rgba.br")
set(ORLO_ICON_SIZES "")
foreach(asset IN LISTS ORLO_ICON_ASSETS)
  get_filename_component(asset_name "${asset}" NAME)
  string(REGEX REPLACE "^icon_([0-9]+)\\.rgba\\.br$" "\\1" size "${asset_name}")
  list(APPEND ORLO_ICON_SIZES "${size}")
endforeach()
list(SORT ORLO_ICON_SIZES COMPARE NATURAL)

set(ORLO_PACKAGE_MAINTAINER "" CACHE STRING
    "Maintainer of the Debian package (\"Name <address>\"); empty: derived from the identifier")

# Text for XML character data and attribute values.
function(_orlo_xml_escape out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Text inside a double-quoted CMake argument.
function(_orlo_cmake_escape out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "$" "\\$" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Text broken into lines of at most 72 characters, for the package's description.
function(_orlo_wrap out text)
  string(REPLACE " " ";" words "${text}")
  set(wrapped "")
  set(line "")
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" length)
    if(line STREQUAL "")
      set(line "${word}")
    elseif(length GREATER 72)
      string(APPEND wrapped "${line}\n")
      set(line "${word}")
    else()
      string(APPEND line " ${word}")
    endif()
  endforeach()
  set(${out} "${wrapped}${line}" PARENT_SCOPE)
endfunction()

function(orlo_install_app target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "EXCLUDE_FROM_ALL" "SHELL_CONFIG;APP_CONFIG;COMPONENT;CPACK_CONFIG" "")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ARG_SHELL_CONFIG}" "${ARG_APP_CONFIG}")

  file(READ "${ARG_SHELL_CONFIG}" shell_json)
  foreach(key productName mainBinaryName version identifier)
    string(JSON value ERROR_VARIABLE error GET "${shell_json}" ${key})
    if(error OR value STREQUAL "")
      message(FATAL_ERROR "${ARG_SHELL_CONFIG} has no ${key}: the installed files are named by it")
    endif()
    set(${key} "${value}")
  endforeach()
  # The names become file names, a package name and a desktop file id: only their plain forms.
  if(NOT identifier MATCHES "^[A-Za-z_][A-Za-z0-9_-]*(\\.[A-Za-z_][A-Za-z0-9_-]*)+$")
    message(FATAL_ERROR "The identifier \"${identifier}\" of ${ARG_SHELL_CONFIG} cannot name a desktop entry")
  endif()
  if(NOT mainBinaryName MATCHES "^[a-z0-9][a-z0-9+.-]+$")
    message(FATAL_ERROR "The mainBinaryName \"${mainBinaryName}\" of ${ARG_SHELL_CONFIG} cannot name a Debian package")
  endif()
  if(NOT version MATCHES "^[0-9][A-Za-z0-9.+~]*$")
    message(FATAL_ERROR "The version \"${version}\" of ${ARG_SHELL_CONFIG} is not a package version")
  endif()

  file(READ "${ARG_APP_CONFIG}" app_json)
  # The description names the site by its host (AppStream refuses plain addresses in text).
  string(JSON url ERROR_VARIABLE error GET "${app_json}" windows 0 url)
  set(site "its web site")
  if(NOT error AND url MATCHES "^[A-Za-z][A-Za-z0-9+.-]*://([^/:?#@]+)")
    set(site "the web site ${CMAKE_MATCH_1}")
  endif()

  set(ORLO_PRODUCT_NAME "${productName}")
  set(ORLO_BINARY "${mainBinaryName}")
  set(ORLO_VERSION "${version}")
  set(ORLO_IDENTIFIER "${identifier}")
  set(ORLO_SUMMARY "${productName} in a desktop window of its own")
  set(ORLO_DESCRIPTION "${productName} shows ${site} in a native window, with the site's notifications, downloads into a folder, keyboard shortcuts and zoom.")
  # GTK names the windows' class after the executable, with its first letter in capitals.
  string(SUBSTRING "${mainBinaryName}" 0 1 first)
  string(SUBSTRING "${mainBinaryName}" 1 -1 rest)
  string(TOUPPER "${first}" first)
  set(ORLO_WM_CLASS "${first}${rest}")
  set(ORLO_MAINTAINER "${ORLO_PACKAGE_MAINTAINER}")
  if(ORLO_MAINTAINER STREQUAL "")
    string(REPLACE "." ";" labels "${identifier}")
    list(GET labels 0 top)
    list(GET labels 1 domain)
    set(ORLO_MAINTAINER "${productName} maintainers <maintainers@${domain}.${top}>")
  endif()
  string(TIMESTAMP ORLO_RELEASE_DATE "%Y-%m-%d" UTC)
  string(TIMESTAMP ORLO_RELEASE_YEAR "%Y" UTC)
  string(TIMESTAMP ORLO_RELEASE_TIME "%a, %d %b %Y %H:%M:%S +0000" UTC)
  _orlo_xml_escape(ORLO_PRODUCT_NAME_XML "${productName}")
  _orlo_xml_escape(ORLO_SUMMARY_XML "${ORLO_SUMMARY}")
  _orlo_xml_escape(ORLO_DESCRIPTION_XML "${ORLO_DESCRIPTION}")
  # Filled in at install time, when the prefix is known (cmake/install_desktop_entry.cmake).
  set(ORLO_EXEC "@ORLO_EXEC@")

  set(out "${CMAKE_CURRENT_BINARY_DIR}/packaging/${mainBinaryName}")
  configure_file("${ORLO_PACKAGING_DIR}/app.desktop.in" "${out}/${identifier}.desktop.in" @ONLY)
  configure_file("${ORLO_PACKAGING_DIR}/app.metainfo.xml.in" "${out}/${identifier}.metainfo.xml" @ONLY)
  configure_file("${ORLO_PACKAGING_DIR}/copyright.in" "${out}/copyright" @ONLY)
  configure_file("${ORLO_PACKAGING_DIR}/changelog.in" "${out}/changelog" @ONLY)
  # Debian wants the change log compressed, without a time stamp in the gzip header.
  execute_process(COMMAND gzip -n -9 -c "${out}/changelog" OUTPUT_FILE "${out}/changelog.gz"
                  RESULT_VARIABLE gzip_status)
  if(NOT gzip_status EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${out}/changelog")
  endif()

  set(pngs "")
  foreach(size IN LISTS ORLO_ICON_SIZES)
    set(png "${out}/icons/${size}.png")
    add_custom_command(
      OUTPUT "${png}"
      COMMAND orlo_icon_png "${CMAKE_SOURCE_DIR}/assets/icon_${size}.rgba.br" ${size} "${png}"
      DEPENDS orlo_icon_png "${CMAKE_SOURCE_DIR}/assets/icon_${size}.rgba.br"
      COMMENT "Writing the ${size} px icon of ${mainBinaryName}"
      VERBATIM)
    list(APPEND pngs "${png}")
  endforeach()
  add_custom_target(${target}_icons ALL DEPENDS ${pngs})

  set_target_properties(${target} PROPERTIES OUTPUT_NAME "${mainBinaryName}")
  set(component COMPONENT "${ARG_COMPONENT}")
  if(ARG_EXCLUDE_FROM_ALL)
    list(APPEND component EXCLUDE_FROM_ALL)
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION bin ${component})
  install(CODE "set(ORLO_ENTRY_TEMPLATE \"${out}/${identifier}.desktop.in\")
set(ORLO_ENTRY_FILE \"${identifier}.desktop\")
set(ORLO_BINARY \"${mainBinaryName}\")
include(\"${CMAKE_SOURCE_DIR}/cmake/install_desktop_entry.cmake\")" ${component})
  foreach(size IN LISTS ORLO_ICON_SIZES)
    install(FILES "${out}/icons/${size}.png" DESTINATION "share/icons/hicolor/${size}x${size}/apps"
            RENAME "${identifier}.png" ${component})
  endforeach()
  install(FILES "${out}/${identifier}.metainfo.xml" DESTINATION share/metainfo ${component})
  install(FILES "${out}/copyright" "${out}/changelog.gz" DESTINATION "share/doc/${mainBinaryName}"
          ${component})

  # The package. CPack installs into a staging folder as DESTDIR under the prefix /usr, so that
  # the desktop entry names /usr/bin, where the package puts the executable.
  _orlo_wrap(deb_description "${ORLO_DESCRIPTION}")
  set(deb_depends "libcurl4, libayatana-appindicator3-1")  # opened at run time, not linked
  set(deb_recommends "bubblewrap, hunspell-en-us | hunspell-dictionary")
  set(text "# The Debian package of ${mainBinaryName} (cmake/install.cmake).\n")
  foreach(entry
      "CPACK_GENERATOR=DEB"
      "CPACK_CMAKE_GENERATOR=${CMAKE_GENERATOR}"
      "CPACK_SET_DESTDIR=ON"
      "CPACK_INSTALL_PREFIX=/usr"
      "CPACK_PACKAGING_INSTALL_PREFIX=/usr"
      "CPACK_STRIP_FILES=ON"
      "CPACK_PACKAGE_NAME=${mainBinaryName}"
      "CPACK_PACKAGE_VERSION=${version}"
      "CPACK_PACKAGE_FILE_NAME=${mainBinaryName}-${version}"
      "CPACK_PACKAGE_VENDOR=${productName}"
      "CPACK_PACKAGE_CONTACT=${ORLO_MAINTAINER}"
      "CPACK_PACKAGE_DESCRIPTION_SUMMARY=${ORLO_SUMMARY}"
      "CPACK_PACKAGE_DESCRIPTION=${deb_description}"
      "CPACK_DEBIAN_FILE_NAME=DEB-DEFAULT"
      "CPACK_DEBIAN_PACKAGE_NAME=${mainBinaryName}"
      "CPACK_DEBIAN_PACKAGE_MAINTAINER=${ORLO_MAINTAINER}"
      "CPACK_DEBIAN_PACKAGE_SECTION=web"
      "CPACK_DEBIAN_PACKAGE_PRIORITY=optional"
      "CPACK_DEBIAN_PACKAGE_SHLIBDEPS=ON"
      "CPACK_DEBIAN_PACKAGE_DEPENDS=${deb_depends}"
      "CPACK_DEBIAN_PACKAGE_RECOMMENDS=${deb_recommends}"
      "CPACK_DEBIAN_COMPRESSION_TYPE=xz")
    string(FIND "${entry}" "=" at)
    string(SUBSTRING "${entry}" 0 ${at} name)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${entry}" ${at} -1 value)
    _orlo_cmake_escape(value "${value}")
    string(APPEND text "set(${name} \"${value}\")\n")
  endforeach()
  # build folder; project; the one install component of the package; its folder in the package
  string(APPEND text "set(CPACK_INSTALL_CMAKE_PROJECTS \"${CMAKE_BINARY_DIR};${PROJECT_NAME};${ARG_COMPONENT};/\")\n")
  # Written only when it changes.
  file(WRITE "${out}/CPackConfig.cmake.new" "${text}")
  configure_file("${out}/CPackConfig.cmake.new" "${ARG_CPACK_CONFIG}" COPYONLY)
endfunction()

# The program, named and packaged by the embedded shell configuration. Its CPack configuration
# is the build folder's own: `cpack -G DEB` there builds the package.
orlo_install_app(orlo-halvek SHELL_CONFIG "${ORLO_SHELL_CONFIG}" APP_CONFIG "${ORLO_APP_CONFIG}"
                 COMPONENT program CPACK_CONFIG "${CMAKE_BINARY_DIR}/CPackConfig.cmake")
