// The read-only side of the extensions folder: which entries are extensions and in which
// order, an extension's display name and own page, and the "--extension-settings=" argument.
// Nothing is cached: every call reads the folder and the files afresh.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orlo {

inline constexpr const char* kExtensionSettingsArg = "--extension-settings=";

struct ExtensionInfo {
  std::string folder;                       // the folder name
  std::string name;                         // the display name
  std::optional<std::string> page;          // relative to the extension's root, no leading "/"
  std::optional<std::string> options_page;  // likewise; its options page alone
};

// The folder's entries holding a regular "manifest.json", as full paths in byte order of
// their names. An unreadable folder gives none.
std::vector<std::string> list_extension_folders(const std::string& folder);
bool has_manifest(const std::string& path);
// The path's last component (invalid UTF-8 replaced by U+FFFD); "" when there is none.
std::string folder_key(const std::string& path);
// None when the manifest cannot be read or parsed.
std::optional<ExtensionInfo> read_extension_info(const std::string& path);

// The value of the first argument that begins with "--extension-settings="; an empty value
// is no request, and later arguments are not looked at.
std::optional<std::string> find_extension_settings_arg(const std::vector<std::string>& args);

}  // namespace orlo
