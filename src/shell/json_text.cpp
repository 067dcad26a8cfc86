/*
 * Parses JSON text after a cheap bracket-depth scan, so deeply nested input is refused before any
 * value is built.
 */
#include "shell/json_text.hpp"

#include <string>

namespace orlo::shell {

bool json_nests_too_deep(std::string_view text) {
  size_t depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // A backslash skips the next character, so an escaped quote does not end the string.
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

Result<Json> parse_json(std::string_view text) {
  if (json_nests_too_deep(text))
    return Error("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels",
                 ErrorKind::InvalidData);
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) return Error("not valid JSON", ErrorKind::InvalidData);
  return value;
}

}  // namespace orlo::shell
