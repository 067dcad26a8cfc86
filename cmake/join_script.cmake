# Script mode: writes OUTPUT, the page script made of the files in INPUTS joined in their order
# inside one closure, so that the parts share their names with each other and not with the page.
set(text "// Generated from the parts of ${NAME}; do not edit.\n(function () {\n")
foreach(input IN LISTS INPUTS)
  get_filename_component(part "${input}" NAME)
  file(READ "${input}" body)
  string(APPEND text "// ---- ${part}\n${body}")
endforeach()
string(APPEND text "})();\n")
file(WRITE "${OUTPUT}.tmp" "${text}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
