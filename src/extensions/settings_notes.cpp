/*
 * Keeps small per-extension note files of settings ids in the notes folder, one value per line. A
 * value is added by reading the whole file, appending, trimming to a cap and writing the whole
 * text back atomically. While the notes folder is unset, note_path yields nothing, so every read
 * gives an empty list and every write does nothing.
 */
#include "extensions/settings_notes.hpp"

#include <algorithm>
#include <filesystem>

#include "extensions/extension_state.hpp"
#include "shell/log.hpp"
#include "shell/paths.hpp"

namespace orlo {

namespace fs = std::filesystem;

std::optional<std::string> note_path(const std::string& folder, const std::string& kind) {
  auto dir = settings_notes_dir();
  if (!dir) return std::nullopt;
  return (fs::path(*dir) / (folder + "." + kind)).string();
}

// Example: "a\r\nb\n" gives "a" and "b". The loop ends when start reaches the end, so a final "\n"
// adds no empty line, while "a\n\nb" keeps the empty middle line.
std::vector<std::string> split_note_lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const bool ended = end != std::string_view::npos;
    if (!ended) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (ended && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> read_note_lines(const std::string& folder, const std::string& kind) {
  auto path = note_path(folder, kind);
  if (!path) return {};
  auto text = shell::read_text_file(*path);
  if (!text) return {};
  return split_note_lines(*text);
}

void note_settings_value(const std::string& folder, const std::string& kind,
                         const std::string& value, std::optional<size_t> cap) {
  auto path = note_path(folder, kind);
  if (!path) return;
  auto lines = read_note_lines(folder, kind);
  // An empty value or one already present leaves the file untouched, so a repeated id is never
  // written twice.
  if (value.empty() || std::find(lines.begin(), lines.end(), value) != lines.end()) return;
  lines.push_back(value);
  // With cap 64 and 64 lines, the new value makes 65 and the single oldest line is dropped; a null
  // cap keeps every line.
  if (cap && lines.size() > *cap) lines.erase(lines.begin(), lines.end() - *cap);
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  if (auto written = write_file_atomically(*path, text); !written)
    shell::log_line("[Orlo] Could not note the settings of the extension " + folder + ": " +
                    written.error().text);
}

void note_seen_id(const std::string& folder, const std::string& id) {
  note_settings_value(folder, kNoteIds, id, kSeenIdsCap);
}

void note_applied(const std::string& folder, const std::string& id) {
  note_settings_value(folder, kNoteApplied, id, std::nullopt);
}

shell::Status write_file_atomically(const std::string& path, std::string_view bytes) {
  return shell::write_file_atomically(
      path, bytes, {.temporary = shell::TemporaryName::Partial, .create_parents = true});
}

}  // namespace orlo
