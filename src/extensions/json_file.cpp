/*
 * Wraps the shell's JSON parsing and file reading so that every failure becomes an empty optional.
 * `read_json_file` reads the text and hands it to `parse_json_text`; `json_at_pointer` looks up a
 * value by JSON Pointer.
 */
#include "extensions/json_file.hpp"

#include "shell/json_text.hpp"
#include "shell/paths.hpp"

namespace orlo {

std::optional<shell::Json> parse_json_text(const std::string& text) {
  auto value = shell::parse_json(text);
  if (!value) return std::nullopt;
  return std::move(*value);
}

std::optional<shell::Json> read_json_file(const std::string& path) {
  auto text = shell::read_text_file(path);
  if (!text) return std::nullopt;
  return parse_json_text(*text);
}

std::optional<shell::Json> json_at_pointer(const shell::Json& value, const std::string& pointer) {
  // Pointer text the `json_pointer` constructor rejects throws; it is caught, so a malformed
  // pointer gives none like a missing value.
  try {
    const shell::Json::json_pointer at(pointer);
    // Checked first so `at` is reached only for a present value; the result is returned by copy.
    if (!value.contains(at)) return std::nullopt;
    return value.at(at);
  } catch (const shell::Json::exception&) {
    return std::nullopt;
  }
}

}  // namespace orlo
