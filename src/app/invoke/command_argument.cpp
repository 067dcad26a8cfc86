/*
 * Supplies the single-value readers used by command_argument and optional_command_argument, and
 * the two errors those templates build. Each reader checks the JSON type before converting. A type
 * mismatch is reported as "invalid type: <found>, expected <wanted>", and an out-of-range number
 * as "invalid value: …"; in both, <found> is built by describe.
 */
#include "app/invoke/command_argument.hpp"

#include <cmath>
#include <limits>

namespace orlo {

namespace {

// How the JSON reader names a value it did not expect.
std::string describe(const shell::Json& value) {
  // Strings are shown through dump, so they keep their JSON quotes and escapes; arrays and objects
  // are named without their contents.
  switch (value.type()) {
    case shell::Json::value_t::null:
      return "null";
    case shell::Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case shell::Json::value_t::number_integer:
    case shell::Json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case shell::Json::value_t::number_float: {
      std::string text = value.dump();
      // When the dumped text has no '.', 'e' or 'E', ".0" is appended so the value still reads as
      // floating point: a dump of "3" is shown as floating point `3.0`.
      if (text.find_first_of(".eE") == std::string::npos) text += ".0";
      return "floating point `" + text + "`";
    }
    case shell::Json::value_t::string:
      return "string " + value.dump();
    case shell::Json::value_t::array:
      return "sequence";
    case shell::Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

shell::Error invalid_type(const shell::Json& value, std::string_view expected) {
  return shell::Error("invalid type: " + describe(value) + ", expected " + std::string(expected),
                      shell::ErrorKind::InvalidInput);
}

shell::Error invalid_value(const shell::Json& value, std::string_view expected) {
  return shell::Error("invalid value: " + describe(value) + ", expected " + std::string(expected),
                      shell::ErrorKind::InvalidInput);
}

}  // namespace

shell::Result<std::string> read_string(const shell::Json& value) {
  if (!value.is_string()) return invalid_type(value, "a string");
  return value.get<std::string>();
}

shell::Result<std::optional<std::string>> read_string_or_null(const shell::Json& value) {
  if (value.is_null()) return std::optional<std::string>();
  if (!value.is_string()) return invalid_type(value, "a string");
  return std::optional<std::string>(value.get<std::string>());
}

shell::Result<std::optional<int64_t>> read_i64_or_null(const shell::Json& value) {
  if (value.is_null()) return std::optional<int64_t>();
  // A non-negative integer may be stored unsigned. Values above INT64_MAX, such as
  // 9223372036854775808, are rejected as invalid values instead of wrapping to a negative number.
  if (value.is_number_unsigned()) {
    const uint64_t n = value.get<uint64_t>();
    if (n > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      return invalid_value(value, "i64");
    return std::optional<int64_t>(static_cast<int64_t>(n));
  }
  if (value.is_number_integer()) return std::optional<int64_t>(value.get<int64_t>());
  return invalid_type(value, "i64");
}

shell::Result<double> read_number(const shell::Json& value) {
  // Any JSON number is accepted, integers included, and converted to double.
  if (!value.is_number()) return invalid_type(value, "f64");
  return value.get<double>();
}

shell::Result<uint8_t> read_u8(const shell::Json& value) {
  // This test also passes unsigned integers, so floats and non-numbers fail here as an invalid
  // type, while integers outside 0..255 fail below as an invalid value: 2.0 gives invalid type,
  // 256 gives invalid value.
  if (!value.is_number_integer()) return invalid_type(value, "u8");
  if (value.is_number_unsigned()) {
    if (value.get<uint64_t>() > 255) return invalid_value(value, "u8");
    return static_cast<uint8_t>(value.get<uint64_t>());
  }
  const int64_t n = value.get<int64_t>();
  if (n < 0 || n > 255) return invalid_value(value, "u8");
  return static_cast<uint8_t>(n);
}

shell::Error missing_key_error(std::string_view command, std::string_view key) {
  return shell::Error(
      "command " + std::string(command) + " missing required key " + std::string(key),
      shell::ErrorKind::InvalidInput);
}

shell::Error invalid_args_error(std::string_view command, std::string_view key,
                                const shell::Error& reader_error) {
  // The reader's whole message is embedded, for example: invalid args `mode` for command
  // `update_theme_mode`: invalid type: null, expected a string.
  return shell::Error("invalid args `" + std::string(key) + "` for command `" +
                          std::string(command) + "`: " + reader_error.text,
                      shell::ErrorKind::InvalidInput);
}

}  // namespace orlo
