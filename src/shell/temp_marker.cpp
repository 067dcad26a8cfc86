/*
 * Builds and checks the "PID-START-SERIAL-CHECK" suffix of temporary names. The writer is
 * identified by its pid plus its start time from /proc, so a later process reusing the pid is not
 * taken for it. The check is a 64-bit FNV-1a hash over a fixed prefix, the machine key and the
 * full name, cut to 12 hex digits. temp_marker_owner parses the three numbers back and returns the
 * owner only when the recomputed check matches.
 */
#include "shell/temp_marker.hpp"

#include <unistd.h>

#include <charconv>
#include <fstream>
#include <sstream>

namespace orlo::shell {

namespace {

// The start time field of /proc/PID/stat (the 22nd; the name before it may hold spaces).
std::optional<uint64_t> process_start_time(uint64_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  // The name in parentheses may hold spaces and ')', so the last ')' ends it; the fields after it
  // start at field 3.
  const size_t name_end = line.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(name_end + 1));
  std::string field;
  // Reads fields 3 through 22, leaving the 22nd, the start time, in field.
  for (int index = 3; index <= 22; ++index)
    if (!(fields >> field)) return std::nullopt;
  uint64_t value = 0;
  auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return value;
}

// Takes the decimal number before the next '-' (or the whole rest) and drops it and that dash from
// text. Empty, non-digit or overflowing input fails with text unchanged. Example: "12-345-6-x"
// gives 12 and leaves "345-6-x".
std::optional<uint64_t> take_number(std::string_view& text) {
  const size_t stop = text.find('-');
  const std::string_view digits = text.substr(0, stop);
  uint64_t value = 0;
  auto [ptr, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || ptr != digits.data() + digits.size())
    return std::nullopt;
  text.remove_prefix(stop == std::string_view::npos ? text.size() : stop + 1);
  return value;
}

std::string stamp(const ProcessIdentity& process, uint64_t serial) {
  return std::to_string(process.pid) + "-" + std::to_string(process.start_time) + "-" +
         std::to_string(serial);
}

}  // namespace

ProcessIdentity current_process_identity() {
  const auto pid = static_cast<uint64_t>(::getpid());
  // Start time 0 when /proc cannot be read.
  return {pid, process_start_time(pid).value_or(0)};
}

bool process_running(const ProcessIdentity& process) {
  auto start = process_start_time(process.pid);
  return start && *start == process.start_time;
}

std::string temp_marker_key() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::ifstream file(path);
    std::string id;
    if (std::getline(file, id) && !id.empty()) return id;
  }
  return {};
}

std::string temp_name_check(std::string_view key, std::string_view name) {
  // FNV-1a, 64 bits: a fixed function, so that later versions of the program read the same.
  uint64_t hash = 0xcbf29ce484222325ull;
  auto mix = [&hash](std::string_view text) {
    for (unsigned char c : text) {
      hash ^= c;
      hash *= 0x100000001b3ull;
    }
  };
  mix("orlo temporary\n");
  mix(key);
  // The NUL separator keeps key and name apart, so shifting characters from one into the other
  // changes the hash.
  mix(std::string_view("\0", 1));
  mix(name);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string check(12, '0');
  // Takes the top 48 bits of the hash, most significant nibble first (shifts 60 down to 16).
  for (size_t i = 0; i < check.size(); ++i) check[i] = kHex[(hash >> (60 - 4 * i)) & 0xF];
  return check;
}

std::string temp_marker(std::string_view key, std::string_view name_before,
                        const ProcessIdentity& process, uint64_t serial) {
  const std::string numbers = stamp(process, serial);
  // The check covers the base name and the numbers together, so a marker moved onto another name,
  // or with an altered number, fails.
  return numbers + "-" + temp_name_check(key, std::string(name_before) + numbers);
}

std::optional<ProcessIdentity> temp_marker_owner(std::string_view key, std::string_view name_before,
                                                 std::string_view marker) {
  std::string_view rest = marker;
  auto pid = take_number(rest);
  auto start = take_number(rest);
  auto serial = take_number(rest);
  if (!pid || !start || !serial) return std::nullopt;
  const ProcessIdentity process{*pid, *start};
  // Whatever follows the serial must be exactly the check; "1-2-3" alone leaves an empty rest and
  // fails.
  if (rest != temp_name_check(key, std::string(name_before) + stamp(process, *serial)))
    return std::nullopt;
  return process;
}

}  // namespace orlo::shell
