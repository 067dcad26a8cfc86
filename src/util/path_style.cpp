/*
 * Text-only path rules for the POSIX and Windows styles: separators, the Windows prefix forms,
 * rootedness, absoluteness, joining and splitting. Nothing here touches the disk, so the Windows
 * rules run on any host.
 */
#include "util/path_style.hpp"

namespace orlo {

namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Length of one component starting at `pos` (up to the next separator or the end).
size_t component_length(std::string_view path, size_t pos, PathStyle style) {
  size_t end = pos;
  while (end < path.size() && !is_path_separator(path[end], style)) ++end;
  return end - pos;
}

}  // namespace

bool is_path_separator(char c, PathStyle style) {
  return c == '/' || (style == PathStyle::Windows && c == '\\');
}

size_t path_prefix_length(std::string_view path, PathStyle style) {
  if (style != PathStyle::Windows) return 0;
  if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') return 2;
  if (path.size() >= 2 && is_path_separator(path[0], style) && is_path_separator(path[1], style)) {
    // Verbatim (\\?\) and device (\\.\) prefixes: the prefix runs to the next separator.
    if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') &&
        is_path_separator(path[3], style)) {
      // E.g. "\\?\C:\x" gives 4 + 2 = 6, the prefix "\\?\C:".
      return 4 + component_length(path, 4, style);
    }
    // UNC: \\server\share
    const size_t server = component_length(path, 2, style);
    // E.g. "\\srv\share\x": the server is 3 bytes, end is 5, then 1 + 5 for "\share" gives 11.
    // "\\" or "\\\x" has no server and counts as no prefix.
    if (server == 0) return 0;
    size_t end = 2 + server;
    if (end < path.size()) end += 1 + component_length(path, end + 1, style);
    return end;
  }
  return 0;
}

bool path_has_root(std::string_view path, PathStyle style) {
  if (!path.empty() && is_path_separator(path[0], style)) return true;
  return path_prefix_length(path, style) > 0;
}

bool path_is_absolute(std::string_view path, PathStyle style) {
  if (style == PathStyle::Posix) return !path.empty() && path[0] == '/';
  const size_t prefix = path_prefix_length(path, style);
  if (prefix == 0) return false;
  // A bare drive ("C:") or a drive-relative path ("C:x") is not absolute; "C:\x" is.
  if (prefix == 2 && path[1] == ':') return path.size() > 2 && is_path_separator(path[2], style);
  return true;
}

std::string join_path(std::string_view base, std::string_view rest, PathStyle style) {
  std::string joined(base);
  if (rest.empty()) return joined;
  // No separator is added when base is empty or already ends with one.
  if (!joined.empty() && !is_path_separator(joined.back(), style))
    joined.push_back(style == PathStyle::Windows ? '\\' : '/');
  joined.append(rest);
  return joined;
}

PathSplit split_last_component(std::string_view path, PathStyle style) {
  // A path ending in a separator gives an empty name.
  size_t cut = path.size();
  while (cut > 0 && !is_path_separator(path[cut - 1], style)) --cut;
  return {path.substr(0, cut), path.substr(cut)};
}

}  // namespace orlo
