// Note files of the settings synchronisation, per extension folder F in the notes folder:
// "F.ids" (settings ids seen, the last 64), "F.applied" (ids applied) and the snapshot
// "F.json". Each is replaced whole through "<name>.partial" and one rename.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.hpp"

namespace orlo {

inline constexpr const char* kNoteIds = "ids";
inline constexpr const char* kNoteApplied = "applied";
inline constexpr size_t kSeenIdsCap = 64;

// None while the notes folder is unset.
std::optional<std::string> note_path(const std::string& folder, const std::string& kind);
// The lines of a note, oldest first; empty when the file is missing or unreadable.
std::vector<std::string> read_note_lines(const std::string& folder, const std::string& kind);
// Appends a value that is not empty and not there yet, keeping the newest `cap` lines.
void note_settings_value(const std::string& folder, const std::string& kind,
                         const std::string& value, std::optional<size_t> cap);
void note_seen_id(const std::string& folder, const std::string& id);
void note_applied(const std::string& folder, const std::string& id);

// The whole-file writer with the notes' temporary name "<path>.partial"; creates missing
// parent folders. A failure leaves the target as it was and removes the ".partial" file.
shell::Status write_file_atomically(const std::string& path, std::string_view bytes);

// Splits note text into values: "\n" ends a line, a "\r" before it is dropped.
std::vector<std::string> split_note_lines(std::string_view text);

}  // namespace orlo
