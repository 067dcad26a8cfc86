#include "extensions/extension_folders.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "extensions/json_file.hpp"
#include "shell/url/encoding.hpp"
#include "shell/webext/locale_messages.hpp"

namespace orlo {

namespace fs = std::filesystem;

namespace {

bool equals_ignoring_ascii_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The message of a "__MSG_key__" name from the default locale, or none.
std::optional<std::string> localized_message(const shell::Json& manifest, const fs::path& root,
                                             const std::string& key) {
  auto locale = manifest.find("default_locale");
  if (locale == manifest.end() || !locale->is_string()) return std::nullopt;
  // A locale is one folder of "_locales": nothing that leads elsewhere.
  if (!shell::webext::is_locale_name(locale->get<std::string>())) return std::nullopt;
  auto messages =
      read_json_file((root / "_locales" / locale->get<std::string>() / "messages.json").string());
  if (!messages || !messages->is_object()) return std::nullopt;
  // Object members are kept in byte order of their keys: the first match in that order counts.
  for (const auto& [member, value] : messages->items()) {
    if (!equals_ignoring_ascii_case(member, key)) continue;
    if (!value.is_object()) return std::nullopt;
    auto message = value.find("message");
    if (message == value.end() || !message->is_string()) return std::nullopt;
    return message->get<std::string>();
  }
  return std::nullopt;
}

std::string display_name(const shell::Json& manifest, const fs::path& root,
                         const std::string& folder) {
  auto raw = manifest.find("name");
  if (raw == manifest.end() || !raw->is_string()) return folder;
  const std::string name = raw->get<std::string>();
  const std::string prefix = "__MSG_", suffix = "__";
  if (!name.starts_with(prefix)) return name;
  const std::string rest = name.substr(prefix.size());
  if (!rest.ends_with(suffix)) return name;
  const std::string key = rest.substr(0, rest.size() - suffix.size());
  return localized_message(manifest, root, key).value_or(folder);
}

// The first string at the pointers decides, with its leading "/" removed; empty is no page.
std::optional<std::string> first_page(const shell::Json& manifest,
                                      std::initializer_list<const char*> pointers) {
  for (const char* pointer : pointers) {
    auto value = json_at_pointer(manifest, pointer);
    if (!value || !value->is_string()) continue;
    std::string page = value->get<std::string>();
    page.erase(0, page.find_first_not_of('/'));
    if (page.empty()) return std::nullopt;
    return page;
  }
  return std::nullopt;
}

}  // namespace

bool has_manifest(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::path(path) / "manifest.json", ec);
}

std::vector<std::string> list_extension_folders(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // An entry that cannot be looked at (a broken link, a folder without access) is passed
  // over, and the listing goes on with the next one; only a folder that cannot be read (or
  // read further) ends it.
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    const std::string path = (fs::path(folder) / it->path().filename()).string();
    if (has_manifest(path)) found.push_back(path);
  }
  // Every path has the same parent, so byte order of the whole text is byte order of the names.
  std::sort(found.begin(), found.end());
  return found;
}

std::string folder_key(const std::string& path) {
  fs::path p(path);
  if (!p.has_filename()) p = p.parent_path();
  const std::string name = p.filename().string();
  if (name.empty() || name == "." || name == ".." || p == p.root_path()) return "";
  if (shell::url_detail::is_valid_utf8(name)) return name;
  return shell::url_detail::code_points_to_utf8(shell::url_detail::utf8_to_code_points(name));
}

std::optional<ExtensionInfo> read_extension_info(const std::string& path) {
  const std::string folder = folder_key(path);
  if (folder.empty()) return std::nullopt;
  auto manifest = read_json_file((fs::path(path) / "manifest.json").string());
  if (!manifest) return std::nullopt;
  ExtensionInfo info;
  info.folder = folder;
  info.name = manifest->is_object() ? display_name(*manifest, path, folder) : folder;
  info.page = first_page(*manifest, {"/action/default_popup", "/browser_action/default_popup",
                                     "/options_ui/page", "/options_page"});
  info.options_page = first_page(*manifest, {"/options_ui/page", "/options_page"});
  return info;
}

std::optional<std::string> find_extension_settings_arg(const std::vector<std::string>& args) {
  const std::string prefix = kExtensionSettingsArg;
  for (const auto& arg : args) {
    if (!arg.starts_with(prefix)) continue;
    std::string value = arg.substr(prefix.size());
    if (value.empty()) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

}  // namespace orlo
