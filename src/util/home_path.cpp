/*
 * Expands "~" and "~/rest" against the home callback, and requires every result, expanded or not,
 * to be absolute with no NUL in the given text.
 */
#include "util/home_path.hpp"

namespace orlo {

shell::Result<std::string> home_relative_path(
    std::string_view text, std::string_view what, PathStyle style,
    const std::function<shell::Result<std::string>()>& home) {
  std::string folder;
  const bool under_home = text == "~" || text.starts_with("~/");
  // The home folder is fetched only for these forms; its error passes through unchanged.
  if (under_home) {
    auto home_folder = home();
    if (!home_folder) return home_folder.error();
    // Skips "~" or "~/"; for "~" the rest is empty and join_path returns the home folder alone.
    const std::string_view rest = text.substr(text.size() == 1 ? 1 : 2);
    if (path_has_root(rest, style))
      return shell::Error(std::string(what) + " after ~/ must be relative to the home directory");
    folder = join_path(*home_folder, rest, style);
  } else {
    folder = std::string(text);
  }
  if (!path_is_absolute(folder, style) || text.find('\0') != std::string_view::npos)
    return shell::Error(std::string(what) + " must be an absolute path or ~/path");
  return folder;
}

}  // namespace orlo
