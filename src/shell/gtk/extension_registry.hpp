// The browser extensions of one web profile. WebKitGTK has no extension support, so the
// profile keeps its own list: each unpacked extension folder gets a stable id derived from its
// path, and its files are served under "chrome-extension://<id>/". A profile with a data
// folder keeps the list in "extensions.json" there, so it outlives the process as WebView2's
// does; a private profile keeps it in memory. The list is only read here; writing it is the
// owner's (off the UI thread). UI thread only.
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
  // `profile_folder` unset: nothing is read, and there is no file to write.
  explicit ExtensionRegistry(std::optional<std::string> profile_folder);

  void record(const std::string& id, const std::string& absolute_folder);
  bool remove(const std::string& id);
  std::vector<std::string> ids() const;
  // The folder an id serves files from.
  std::optional<std::string> folder_of(const std::string& id) const;

  // Where the list is kept, and its text; the text fails for a folder path that is not UTF-8.
  const std::optional<std::string>& file() const { return file_; }
  Result<std::string> text() const;

  // The absolute form of a folder path, without a trailing "/".
  static std::string absolute_folder(const std::string& folder);
  // 32 letters a-p from the SHA-256 of the folder's absolute path: the same folder always
  // gets the same id.
  static std::string id_for(const std::string& absolute_folder);

 private:
  std::optional<std::string> file_;
  std::map<std::string, std::string> folders_;  // id to absolute folder
};

}  // namespace orlo::shell::gtk
