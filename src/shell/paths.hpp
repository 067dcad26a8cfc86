// Known folders and small file helpers (the Linux counterparts of the Windows known folders).
#pragma once

#include <string>
#include <string_view>

#include "shell/result.hpp"

namespace orlo::shell {

class App;

// $XDG_CONFIG_HOME (else ~/.config): stands for the roaming application data.
Result<std::string> roaming_app_data_dir();
// $XDG_DATA_HOME (else ~/.local/share): stands for the local application data.
Result<std::string> local_app_data_dir();
// $XDG_CACHE_HOME (else ~/.cache).
Result<std::string> cache_dir();
// The XDG Downloads folder (user-dirs.dirs), else ~/Downloads.
Result<std::string> downloads_dir();
Result<std::string> home_dir();
// The program's folders, named by the application identifier.
Result<std::string> app_data_dir(const App& app);
Result<std::string> app_local_data_dir(const App& app);
Result<std::string> app_cache_dir(const App& app);

Result<std::string> current_exe_path();

// How the whole-file writer names its temporary file, always in the target's own folder.
enum class TemporaryName {
  Unique,   // ".<name>.tmp-<pid>-<n>", created fresh, so writers never share one
  Partial,  // "<path>.partial": one fixed name, replaced when an earlier crash left it
};
struct WriteOptions {
  TemporaryName temporary = TemporaryName::Unique;
  bool create_parents = false;  // create the target's missing parent folders first
};

// The one writer of state files: the content goes to a temporary file that is synced to disk
// and then renamed over the path, so a reader (or the next start after a crash) sees the old
// file or the new one, never a part. On failure the temporary file is removed and the target
// is left as it was.
Status write_file_atomically(const std::string& path, std::string_view content,
                             WriteOptions options = {});
Result<std::string> read_text_file(const std::string& path);

}  // namespace orlo::shell
