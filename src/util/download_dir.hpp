// The download folder: where both kinds of download save their files.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "shell/result.hpp"
#include "util/path_style.hpp"

namespace orlo {

// Where the user's folders come from (the shell's known folders at run time).
struct KnownFolders {
  std::function<shell::Result<std::string>()> downloads;
  std::function<shell::Result<std::string>()> home;
};

// The folder that the configured `download_dir` names, without touching the disk: empty for
// the Downloads folder, "~" or "~/rest" under the home folder, otherwise an absolute path.
shell::Result<std::string> download_dir_path(std::string_view download_dir, PathStyle style,
                                             const KnownFolders& folders);

// Creates the folder with its missing parents; an existing folder is no error.
shell::Result<std::string> create_download_dir(const std::string& folder);

// The folder that the configured `download_dir` names on this machine, created if missing.
shell::Result<std::string> configured_download_dir(std::string_view download_dir);

}  // namespace orlo
