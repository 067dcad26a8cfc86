/*
 * Decides whether an extension folder gets a hidden settings page and in which mode. A folder
 * needs a settings page file and an id recorded in this run. With a carried settings id the mode
 * is Apply until the notes show the settings in the profile, after which it is Watch. In a private
 * profile it is always Apply, and folders without a carried id are skipped.
 */
#include "extensions/settings_candidate.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "extensions/extension_folders.hpp"
#include "extensions/json_file.hpp"
#include "extensions/settings_notes.hpp"

namespace orlo {

namespace fs = std::filesystem;

namespace {

bool has_line(const std::vector<std::string>& lines, const std::string& value) {
  return std::find(lines.begin(), lines.end(), value) != lines.end();
}

}  // namespace

std::optional<std::string> carried_settings_id(const std::string& path) {
  auto settings = read_json_file((fs::path(path) / kCarriedSettingsFile).string());
  // A file that is absent, invalid or not an object, or has no non-empty string "id", carries no
  // settings.
  if (!settings || !settings->is_object()) return std::nullopt;
  auto id = settings->find("id");
  if (id == settings->end() || !id->is_string()) return std::nullopt;
  std::string text = id->get<std::string>();
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<SettingsPageCandidate> settings_page_candidate(SettingsNotes& notes, bool incognito,
                                                             const ExtensionIdMap& ids,
                                                             const std::string& path) {
  const std::string folder = folder_key(path);
  std::error_code ec;
  // Without the settings page file there is no candidate, whatever else the folder holds.
  if (!fs::is_regular_file(fs::path(path) / kSettingsPageFile, ec)) return std::nullopt;

  PageMode mode = PageMode::Watch;
  const auto id = carried_settings_id(path);
  // Without a carried id there is nothing to apply: Watch in a normal profile, no page in a
  // private one.
  if (!id) {
    if (incognito) return std::nullopt;
  } else if (incognito) {
    // A private profile forgets what was applied: the carried settings go in at every start.
    mode = PageMode::Apply;
  } else if (has_line(notes.read_lines(folder, kNoteApplied), *id)) {
    // Already applied to this profile.
    mode = PageMode::Watch;
  } else if (has_line(notes.read_lines(folder, kNoteIds), *id)) {
    // Seen as a snapshot of this profile already: the profile holds those settings.
    notes.note_applied(folder, *id);
    mode = PageMode::Watch;
  } else {
    mode = PageMode::Apply;
  }

  auto found = ids.find(folder);
  // A folder not added in this run has no id and so no page address.
  if (found == ids.end()) return std::nullopt;
  return SettingsPageCandidate{folder, "chrome-extension://" + found->second + "/", mode};
}

}  // namespace orlo
