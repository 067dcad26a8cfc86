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
// The XDG Downloads folder (user-dirs.dirs), else ~/Downloads.
Result<std::string> downloads_dir();
Result<std::string> home_dir();
// The program's folders, named by the application identifier.
Result<std::string> app_data_dir(const App& app);
Result<std::string> app_local_data_dir(const App& app);

Result<std::string> current_exe_path();

// Makes sure the folder exists and is the user's alone: missing folders on the way are created
// 0700 from the start, and the folder itself, when it exists open to others, is made 0700.
// The program keeps its data, cache and state in such folders.
Status make_private_folder(const std::string& path);

// Writes the whole file through a temporary file in the same folder and a rename. A new file
// is readable by the user only (0600).
Status write_file_atomically(const std::string& path, std::string_view content);
Result<std::string> read_text_file(const std::string& path);

}  // namespace orlo::shell
