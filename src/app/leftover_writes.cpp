/*
 * Clears, at start-up, the temporaries that the whole-file writer of a dead process of the program
 * left behind. remove_leftover_writes gathers the profile folder and whichever app folders the
 * shell resolves on the calling thread, then moves the list into a blocking task, which adds each
 * extension's storage folder and clears the folders one by one.
 */
#include "app/leftover_writes.hpp"

#include <filesystem>
#include <system_error>

#include "shell/app.hpp"
#include "shell/paths.hpp"

namespace orlo {

namespace fs = std::filesystem;

namespace {

// Each extension's storage areas are written in a folder of its own.
void add_extension_storage_folders(const std::string& profile_folder,
                                   std::vector<std::string>& folders) {
  // The error_code overloads keep a missing or unreadable folder from throwing: any error, even on
  // a single entry, ends the scan with the folders found so far.
  std::error_code error;
  for (fs::directory_iterator it(fs::path(profile_folder) / "extension-storage", error), end;
       !error && it != end; it.increment(error))
    if (it->is_directory(error) && !it->is_symlink(error)) folders.push_back(it->path().string());
}

}  // namespace

void remove_leftover_writes(shell::App& app, const std::string& profile_folder) {
  std::vector<std::string> folders{profile_folder};
  for (const auto& folder :
       {shell::app_data_dir(app), shell::app_local_data_dir(app), shell::app_cache_dir(app)})
    if (folder) folders.push_back(*folder);
  // profile_folder is copied because the caller's string need not outlive the task, and the
  // extension folders are listed inside the task so that scan also stays off the calling thread.
  app.runtime().spawn_blocking([folders = std::move(folders), profile_folder]() mutable {
    add_extension_storage_folders(profile_folder, folders);
    for (const auto& folder : folders) shell::remove_dead_writers_temporaries(folder);
  });
}

}  // namespace orlo
