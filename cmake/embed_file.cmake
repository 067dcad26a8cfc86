# Script mode: writes OUTPUT, a C++ source defining orlo::embedded::SYMBOL() with INPUT's bytes.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_len)
math(EXPR size "${hex_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; do not edit.\n#include <string_view>\nnamespace orlo::embedded {\nnamespace {\nconst unsigned char data[] = {\n${bytes}0x00};\n}\nstd::string_view ${SYMBOL}() { return {reinterpret_cast<const char*>(data), ${size}}; }\n}  // namespace orlo::embedded\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
