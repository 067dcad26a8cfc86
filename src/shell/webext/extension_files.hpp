// Reading an unpacked extension folder for the extension runtime: its manifest, the files of
// its content scripts and the messages of the user's locale. Blocks on file reads: call it off
// the UI thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "shell/json.hpp"
#include "shell/result.hpp"
#include "shell/webext/manifest.hpp"

namespace orlo::shell::webext {

struct LoadedExtension {
  std::string id;
  std::string folder;  // absolute
  ExtensionManifest manifest;
  Json catalogue;                              // merged messages, see merge_catalogues
  Json predefined;                             // "@@extension_id", "@@ui_locale", "@@bidi_dir", ...
  std::string ui_language;                     // "en-US"
  std::map<std::string, std::string> sources;  // content-script files by path

  bool has_permission(const std::string& name) const;
  // What the web-process extension gets of this extension (see extension_worlds.cpp).
  Json web_process_entry() const;
};

// The user's locale for messages: the first non-empty of LC_ALL, LC_MESSAGES and LANG.
std::string user_ui_locale();

Result<LoadedExtension> load_extension(const std::string& folder, const std::string& id,
                                       std::string_view ui_locale);

// The file a path names inside the folder: none when it leaves the folder (through "..",
// an escaped "..", or a link), is not a regular file, or names the folder itself. `path` is
// the decoded request path.
std::optional<std::string> extension_file(const std::string& folder, const std::string& path);

}  // namespace orlo::shell::webext
