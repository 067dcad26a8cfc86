#include "util/download_dir.hpp"

#include <filesystem>
#include <system_error>

#include "shell/paths.hpp"
#include "util/home_path.hpp"

namespace orlo {

shell::Result<std::string> download_dir_path(std::string_view download_dir, PathStyle style,
                                             const KnownFolders& folders) {
  if (download_dir.empty()) return folders.downloads();
  return home_relative_path(download_dir, "Download directory", style, folders.home);
}

shell::Result<std::string> create_download_dir(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // create_directories reports a folder that a concurrent caller just made as an error on
  // some library versions; what matters is that it is a folder now.
  if (error && !std::filesystem::is_directory(folder)) {
    return shell::Error("Cannot create download directory " + folder + ": " + error.message(),
                        shell::ErrorKind::Io);
  }
  return folder;
}

shell::Result<std::string> configured_download_dir(std::string_view download_dir) {
  KnownFolders folders{shell::downloads_dir, shell::home_dir};
  return create_download_dir(TRY(download_dir_path(download_dir, kNativePathStyle, folders)));
}

}  // namespace orlo
