/*
 * Keeps the map from extension id to absolute folder. The constructor fills it from the profile's
 * extensions.json; record and remove change only the map in memory; text() renders the map for the
 * owner to write to file(). An id comes from id_for applied to the output of absolute_folder, so a
 * folder has to be normalised before it is hashed.
 */
#include "shell/gtk/extension_registry.hpp"

#include <glib.h>

#include <filesystem>
#include <system_error>

#include "shell/gtk/gref.hpp"
#include "shell/json_text.hpp"
#include "shell/log.hpp"
#include "shell/paths.hpp"

namespace orlo::shell::gtk {

namespace fs = std::filesystem;

ExtensionRegistry::ExtensionRegistry(std::optional<std::string> profile_folder) {
  if (!profile_folder) return;
  file_ = (fs::path(*profile_folder) / "extensions.json").string();
  auto text = read_text_file(*file_);
  // A file that is missing or unreadable leaves the list empty, but file_ stays set, so later
  // writes still go there.
  if (!text) return;
  Json saved = parse_json(*text).value_or(Json());
  auto list = saved.is_object() ? saved.find("extensions") : saved.end();
  if (!saved.is_object() || list == saved.end() || !list->is_object()) {
    log_line("[shell] the extension list of the profile is unreadable");
    return;
  }
  // Entries whose folder is not a string are skipped.
  for (const auto& [id, folder] : list->items())
    if (folder.is_string()) folders_[id] = folder.get<std::string>();
}

std::string ExtensionRegistry::absolute_folder(const std::string& folder) {
  std::error_code ec;
  // weakly_canonical resolves the parts of the path that exist. If it fails, the path falls back
  // to its lexically normalised absolute form.
  fs::path path = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  if (ec) path = fs::absolute(folder, ec).lexically_normal();
  std::string text = path.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::string ExtensionRegistry::id_for(const std::string& absolute) {
  GOwned<gchar> digest(g_compute_checksum_for_string(G_CHECKSUM_SHA256, absolute.c_str(),
                                                     static_cast<gssize>(absolute.size())));
  std::string id;
  for (int i = 0; i < 32 && digest.get()[i]; ++i) {
    const char c = digest.get()[i];
    // Each hex digit of the digest becomes a letter: '0'-'9' give 'a'-'j' and 'a'-'f' give
    // 'k'-'p'. A digest starting "3f" gives "dp". 32 digits make 128 bits of the hash.
    const int value = (c >= '0' && c <= '9') ? c - '0' : c - 'a' + 10;
    id += static_cast<char>('a' + value);
  }
  return id;
}

// An id already present gets the new folder.
void ExtensionRegistry::record(const std::string& id, const std::string& absolute_folder) {
  folders_[id] = absolute_folder;
}

bool ExtensionRegistry::remove(const std::string& id) { return folders_.erase(id) > 0; }

std::vector<std::string> ExtensionRegistry::ids() const {
  std::vector<std::string> ids;
  for (const auto& [id, folder] : folders_) ids.push_back(id);
  return ids;
}

std::optional<std::string> ExtensionRegistry::folder_of(const std::string& id) const {
  auto it = folders_.find(id);
  if (it == folders_.end()) return std::nullopt;
  return it->second;
}

Result<std::string> ExtensionRegistry::text() const {
  Json list = Json::object();
  for (const auto& [id, folder] : folders_) list[id] = folder;
  try {
    // dump throws for a string that is not valid UTF-8, and that case becomes an InvalidData
    // error. Otherwise the text is indented by 2 and ends in a newline.
    return Json{{"extensions", list}}.dump(2) + "\n";
  } catch (const Json::exception& e) {
    return Error(std::string("the extension list cannot be written: ") + e.what(),
                 ErrorKind::InvalidData);
  }
}

}  // namespace orlo::shell::gtk
