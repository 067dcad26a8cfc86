// Reading a command's named arguments from the call's JSON, with the shell's argument errors:
// "command X missing required key K" and "invalid args `K` for command `X`: <reader message>".
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/command.hpp"
#include "shell/json.hpp"
#include "shell/result.hpp"

namespace orlo {

template <class T>
using JsonReader = std::function<shell::Result<T>(const shell::Json&)>;

// Readers of one JSON value; their errors are the JSON reader's messages.
shell::Result<std::string> read_string(const shell::Json& value);
shell::Result<std::optional<std::string>> read_string_or_null(const shell::Json& value);
shell::Result<std::optional<int64_t>> read_i64_or_null(const shell::Json& value);
shell::Result<double> read_number(const shell::Json& value);
shell::Result<uint8_t> read_u8(const shell::Json& value);

shell::Error missing_key_error(std::string_view command, std::string_view key);
shell::Error invalid_args_error(std::string_view command, std::string_view key,
                                const shell::Error& reader_error);

// A required argument: a missing key is an error.
template <class T>
shell::Result<T> command_argument(const shell::CommandCall& call, std::string_view key,
                                  const JsonReader<T>& reader) {
  const auto& args = call.args;
  if (!args.is_object()) return missing_key_error(call.name, key);
  auto it = args.find(std::string(key));
  if (it == args.end()) return missing_key_error(call.name, key);
  auto value = reader(*it);
  if (!value) return invalid_args_error(call.name, key, value.error());
  return value;
}

// An argument whose missing key counts as null.
template <class T>
shell::Result<T> optional_command_argument(const shell::CommandCall& call, std::string_view key,
                                           const JsonReader<T>& reader) {
  const auto& args = call.args;
  auto it = args.is_object() ? args.find(std::string(key)) : args.end();
  auto value = reader(it == args.end() ? shell::Json(nullptr) : *it);
  if (!value) return invalid_args_error(call.name, key, value.error());
  return value;
}

}  // namespace orlo
