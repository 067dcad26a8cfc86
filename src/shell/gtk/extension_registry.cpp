#include "shell/gtk/extension_registry.hpp"

#include <glib.h>

#include <filesystem>
#include <system_error>

#include "shell/json.hpp"
#include "shell/log.hpp"
#include "shell/paths.hpp"

namespace orlo::shell::gtk {

namespace fs = std::filesystem;

namespace {

std::string absolute_folder(const std::string& folder) {
  std::error_code ec;
  fs::path path = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  if (ec) path = fs::absolute(folder, ec).lexically_normal();
  std::string text = path.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

Status check_manifest(const std::string& folder) {
  auto text = read_text_file((fs::path(folder) / "manifest.json").string());
  if (!text) return Error("no readable manifest.json in " + folder + ": " + text.error().text);
  try {
    if (!Json::parse(*text).is_object()) return Error("manifest.json is not a JSON object");
  } catch (const Json::exception& e) {
    return Error(std::string("manifest.json is not JSON: ") + e.what(), ErrorKind::InvalidData);
  }
  return ok();
}

}  // namespace

ExtensionRegistry::ExtensionRegistry(std::optional<std::string> profile_folder) {
  if (!profile_folder) return;
  file_ = (fs::path(*profile_folder) / "extensions.json").string();
  auto text = read_text_file(*file_);
  if (!text) return;
  try {
    Json saved = Json::parse(*text);
    for (const auto& [id, folder] : saved.at("extensions").items())
      if (folder.is_string()) folders_[id] = folder.get<std::string>();
  } catch (const Json::exception& e) {
    log_line(std::string("[shell] the extension list of the profile is unreadable: ") + e.what());
  }
}

std::string ExtensionRegistry::id_for(const std::string& absolute) {
  gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, absolute.c_str(),
                                                static_cast<gssize>(absolute.size()));
  std::string id;
  for (int i = 0; i < 32 && digest[i]; ++i) {
    const char c = digest[i];
    const int value = (c >= '0' && c <= '9') ? c - '0' : c - 'a' + 10;
    id += static_cast<char>('a' + value);
  }
  g_free(digest);
  return id;
}

Result<std::string> ExtensionRegistry::add(const std::string& folder) {
  const std::string absolute = absolute_folder(folder);
  if (auto manifest = check_manifest(absolute); !manifest) return manifest.error();
  const std::string id = id_for(absolute);
  folders_[id] = absolute;
  if (auto saved = save(); !saved) return saved.error();
  return id;
}

std::vector<std::string> ExtensionRegistry::ids() const {
  std::vector<std::string> ids;
  for (const auto& [id, folder] : folders_) ids.push_back(id);
  return ids;
}

Status ExtensionRegistry::remove(const std::string& id) {
  if (folders_.erase(id) == 0) return Error("no extension " + id + " in the profile");
  return save();
}

std::optional<std::string> ExtensionRegistry::folder_of(const std::string& id) const {
  auto it = folders_.find(id);
  if (it == folders_.end()) return std::nullopt;
  return it->second;
}

Status ExtensionRegistry::save() const {
  if (!file_) return ok();
  Json list = Json::object();
  for (const auto& [id, folder] : folders_) list[id] = folder;
  return write_file_atomically(*file_, Json{{"extensions", list}}.dump(2) + "\n");
}

}  // namespace orlo::shell::gtk
