/*
 * Turns the build's extensions-folder text into a resolved path through home_relative_path. An
 * empty text means no extensions, and a resolution failure is logged and falls back to none.
 */
#include "lib/extensions_dir.hpp"

#include "shell/log.hpp"
#include "util/home_path.hpp"

namespace orlo {

std::optional<std::string> built_extensions_dir(
    std::string_view text, const std::function<shell::Result<std::string>()>& home) {
  if (text.empty()) return std::nullopt;
  auto folder = home_relative_path(text, "Extensions directory", kNativePathStyle, home);
  if (!folder) {
    shell::log_line("[Orlo] Running without extensions: " + folder.error().text);
    return std::nullopt;
  }
  return *folder;
}

}  // namespace orlo
