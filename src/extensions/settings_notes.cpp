#include "extensions/settings_notes.hpp"

#include <algorithm>
#include <filesystem>

#include "shell/log.hpp"
#include "shell/paths.hpp"

namespace orlo {

namespace fs = std::filesystem;

std::optional<std::string> SettingsNotes::path(const std::string& folder,
                                               const std::string& kind) const {
  if (!folder_) return std::nullopt;
  return (fs::path(*folder_) / (folder + "." + kind)).string();
}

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

std::vector<std::string> SettingsNotes::read_lines(const std::string& folder,
                                                   const std::string& kind) const {
  auto file = path(folder, kind);
  if (!file) return {};
  if (auto writing = writing_.find(*file); writing != writing_.end())
    return split_note_lines(writing->second);
  auto text = shell::read_text_file(*file);
  if (!text) return {};
  return split_note_lines(*text);
}

void SettingsNotes::note_value(const std::string& folder, const std::string& kind,
                               const std::string& value, std::optional<size_t> cap) {
  auto file = path(folder, kind);
  if (!file) return;
  auto lines = read_lines(folder, kind);
  if (value.empty() || std::find(lines.begin(), lines.end(), value) != lines.end()) return;
  lines.push_back(value);
  if (cap && lines.size() > *cap) lines.erase(lines.begin(), lines.end() - *cap);
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  write(*file, std::move(text), [folder](shell::Status written) {
    if (!written)
      shell::log_line("[Orlo] Could not note the settings of the extension " + folder + ": " +
                      written.error().text);
  });
}

void SettingsNotes::write(const std::string& path, std::string text,
                          std::function<void(shell::Status)> done) {
  if (!writer_) {
    done(write_file_atomically(path, text));
    return;
  }
  writing_[path] = text;
  writer_->write(path, text, [this, path, text, done](shell::Status written) {
    // Once on disk (or failed, leaving the old file) reads go to the file again, unless a
    // newer text is on its way.
    if (auto it = writing_.find(path); it != writing_.end() && it->second == text)
      writing_.erase(it);
    done(written);
  });
}

void SettingsNotes::note_seen_id(const std::string& folder, const std::string& id) {
  note_value(folder, kNoteIds, id, kSeenIdsCap);
}

void SettingsNotes::note_applied(const std::string& folder, const std::string& id) {
  note_value(folder, kNoteApplied, id, std::nullopt);
}

shell::Status write_file_atomically(const std::string& path, std::string_view bytes) {
  return shell::write_file_atomically(
      path, bytes, {.temporary = shell::TemporaryName::Partial, .create_parents = true});
}

}  // namespace orlo
