// Path rules as pure text functions over a path style. The program runs with the native
// (POSIX) style; the Windows style keeps the drive-letter and UNC rules testable anywhere.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orlo {

enum class PathStyle { Posix, Windows };

inline constexpr PathStyle kNativePathStyle = PathStyle::Posix;

// "/" on POSIX; "/" and "\" on Windows.
bool is_path_separator(char c, PathStyle style);

// Windows only: the length of a leading prefix, a drive ("C:"), a UNC share
// ("\\server\share"), a verbatim ("\\?\...") or a device ("\\.\...") prefix; 0 when there is
// none and always 0 on POSIX.
size_t path_prefix_length(std::string_view path, PathStyle style);

// Starts with a separator or with a prefix.
bool path_has_root(std::string_view path, PathStyle style);

// POSIX: starts with "/". Windows: a drive letter, a colon and a separator, or a UNC, verbatim
// or device prefix.
bool path_is_absolute(std::string_view path, PathStyle style);

// `base` followed by `rest`, with one separator between them; `base` alone when `rest` is
// empty.
std::string join_path(std::string_view base, std::string_view rest, PathStyle style);

// The parent (everything up to and including the last separator, "" when there is none) and
// the last component of a path.
struct PathSplit {
  std::string_view parent;
  std::string_view name;
};
PathSplit split_last_component(std::string_view path, PathStyle style);

}  // namespace orlo
