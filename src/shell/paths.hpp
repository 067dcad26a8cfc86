// Known folders and small file helpers (the Linux counterparts of the Windows known folders).
#pragma once

#include <string>
#include <string_view>

#include "shell/result.hpp"
#include "shell/temp_marker.hpp"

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

// Makes sure the folder exists and is the user's alone: missing folders on the way are created
// 0700 from the start, and the folder itself, when it exists open to others, is made 0700.
// The program keeps its data, cache and state in such folders.
Status make_private_folder(const std::string& path);

// How the whole-file writer names its temporary file, always in the target's own folder.
enum class TemporaryName {
  Unique,   // ".<name>.tmp-<marker>" (shell/temp_marker.hpp), created fresh, so writers never
            // share one
  Partial,  // "<path>.partial": one fixed name, replaced when an earlier crash left it
};
struct WriteOptions {
  TemporaryName temporary = TemporaryName::Unique;
  bool create_parents = false;  // create the target's missing parent folders first
};

// The one writer of state files: the content goes to a temporary file that is synced to disk
// and then renamed over the path, so a reader (or the next start after a crash) sees the old
// file or the new one, never a part. On failure the temporary file is removed and the target
// is left as it was. A new file is readable by the user only (0600).
Status write_file_atomically(const std::string& path, std::string_view content,
                             WriteOptions options = {});
Result<std::string> read_text_file(const std::string& path);

// What comes between ".<name>" and the marker in a unique temporary's name.
inline constexpr std::string_view kWriterTempInfix = ".tmp-";

// The unique temporary's name for the file `name`, written by `writer`.
std::string writer_temp_name(std::string_view name, const ProcessIdentity& writer, uint64_t serial,
                             std::string_view key);

// Removes the unique temporaries of the whole-file writer in `folder` (not below it) whose
// process no longer runs: only names with the program's marker, so a user's look-alike stays.
// A missing folder is nothing to do.
void remove_dead_writers_temporaries(const std::string& folder);

}  // namespace orlo::shell
