// Reading the small JSON files of an extension folder: missing, unreadable, non-UTF-8 and
// invalid files all count as absent.
#pragma once

#include <optional>
#include <string>

#include "shell/json.hpp"

namespace orlo {

std::optional<shell::Json> read_json_file(const std::string& path);
std::optional<shell::Json> parse_json_text(const std::string& text);
// The value at a JSON Pointer, or none when it is missing or the pointer does not apply.
std::optional<shell::Json> json_at_pointer(const shell::Json& value, const std::string& pointer);

}  // namespace orlo
