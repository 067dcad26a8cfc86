# Runs at install time, when the prefix is known: writes the desktop entry whose Exec names the
# installed executable. Set by the install rule: ORLO_ENTRY_TEMPLATE (the entry with an
# @ORLO_EXEC@ placeholder), ORLO_ENTRY_FILE (its file name) and ORLO_BINARY.
set(executable "${CMAKE_INSTALL_PREFIX}/bin/${ORLO_BINARY}")
if(executable MATCHES "^[A-Za-z0-9/._+-]+$")
  set(exec "${executable}")
else()
  # A path with other characters is quoted: inside the quotes `"`, `` ` ``, `$` and `\` take a
  # backslash and `%` is doubled; the string value then escapes every backslash once more.
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${executable}")
  string(REPLACE "%" "%%" exec "${exec}")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
file(READ "${ORLO_ENTRY_TEMPLATE}" entry)
string(REPLACE "@ORLO_EXEC@" "${exec}" entry "${entry}")

set(folder "${CMAKE_INSTALL_PREFIX}/share/applications")
set(destination "$ENV{DESTDIR}${folder}/${ORLO_ENTRY_FILE}")
message(STATUS "Installing: ${destination}")
# Written whole under a temporary name first.
file(MAKE_DIRECTORY "$ENV{DESTDIR}${folder}")
file(WRITE "${destination}.part" "${entry}")
file(RENAME "${destination}.part" "${destination}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${folder}/${ORLO_ENTRY_FILE}")
