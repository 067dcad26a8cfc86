// The browser extensions of one web profile. WebKitGTK has no extension support, so the
// profile keeps its own list: each unpacked extension folder gets a stable id derived from its
// path, and its files are served under "chrome-extension://<id>/". A profile with a data
// folder keeps the list in "extensions.json" there, so it outlives the process as WebView2's
// does; a private profile keeps it in memory. UI thread only.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shell/result.hpp"

namespace orlo::shell::gtk {

inline constexpr const char* kExtensionScheme = "chrome-extension";

class ExtensionRegistry {
 public:
  // `profile_folder` unset: nothing is read or written.
  explicit ExtensionRegistry(std::optional<std::string> profile_folder);

  // Records the folder, which must hold a readable "manifest.json"; returns its id.
  Result<std::string> add(const std::string& folder);
  std::vector<std::string> ids() const;
  Status remove(const std::string& id);
  // The folder an id serves files from.
  std::optional<std::string> folder_of(const std::string& id) const;

  // 32 letters a-p from the SHA-256 of the folder's absolute path: the same folder always
  // gets the same id.
  static std::string id_for(const std::string& absolute_folder);

 private:
  Status save() const;
  std::optional<std::string> file_;
  std::map<std::string, std::string> folders_;  // id to absolute folder
};

}  // namespace orlo::shell::gtk
