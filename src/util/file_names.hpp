// Download file names: cleaning the name a page suggests, and finding a free name beside
// existing files.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "util/path_style.hpp"

namespace orlo {

// The longest download name kept, in bytes: the file systems' 255, less room for the "-N" a
// free name may add.
inline constexpr size_t kMaxDownloadNameBytes = 240;

// The last usable piece of the suggested name (split at "/" and "\", Unicode white space
// trimmed); "download" when there is none or the piece is ".", ".." or holds ":". Control and
// format characters (bidirectional marks among them) become "_", and a name longer than
// kMaxDownloadNameBytes is shortened with its extension kept.
std::string sanitize_download_filename(std::string_view suggested);

// The name cut to at most `limit` bytes at a character boundary, keeping its extension when
// that is at most a quarter of the limit.
std::string shorten_file_name(std::string_view name, size_t limit);

using PathExists = std::function<bool(const std::string& path)>;

// The path itself when nothing exists there; otherwise the first of name-1.ext, name-2.ext...
// (an existing trailing "-N" is counted up) at which nothing exists. At the largest 32-bit
// number the given path comes back unchanged.
std::string next_free_download_path(const std::string& path, PathStyle style,
                                    const PathExists& exists);

// Native form: something exists when the path can be stat'ed without following a final
// symbolic link (a dangling link still takes the name).
std::string next_free_download_path(const std::string& path);

}  // namespace orlo
