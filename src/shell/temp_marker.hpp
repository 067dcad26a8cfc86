// The marker of the temporaries the program writes beside a file before it renames them over
// it: the writing process (its id and start time) and a check over the name keyed by this
// machine's id. A user does not type such a name and one made elsewhere does not pass the
// check, so a later start removes only what a process of the program left behind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orlo::shell {

// A process, told apart from a later one with the same id by its start time.
struct ProcessIdentity {
  uint64_t pid = 0;
  uint64_t start_time = 0;
  bool operator==(const ProcessIdentity&) const = default;
};

// This process.
ProcessIdentity current_process_identity();
// Whether the process still runs (the same id with the same start time).
bool process_running(const ProcessIdentity& process);

// The key of the checks: the machine's id, empty where the system has none.
std::string temp_marker_key();
// 12 lowercase hex digits over the key and the name.
std::string temp_name_check(std::string_view key, std::string_view name);

// "PID-START-SERIAL-CHECK", the check over `name_before` followed by "PID-START-SERIAL".
std::string temp_marker(std::string_view key, std::string_view name_before,
                        const ProcessIdentity& process, uint64_t serial);
// The process named by a marker that ends the name `name_before` + marker; none when it is no
// marker or its check fails.
std::optional<ProcessIdentity> temp_marker_owner(std::string_view key, std::string_view name_before,
                                                 std::string_view marker);

}  // namespace orlo::shell
