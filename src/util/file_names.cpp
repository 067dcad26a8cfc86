#include "util/file_names.hpp"

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "util/unicode_text.hpp"

namespace orlo {

namespace {

// An unsigned decimal number that fits in 32 bits: digits with an optional leading "+".
std::optional<uint32_t> parse_u32(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

// The next name for an existing `name`; none when the counter is already at its largest.
std::optional<std::string> next_name(std::string_view name) {
  std::string_view stem = name;
  std::optional<std::string_view> extension;
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot != 0) {
    stem = name.substr(0, dot);
    extension = name.substr(dot + 1);
  }
  std::string new_stem;
  const size_t dash = stem.rfind('-');
  std::optional<uint32_t> number;
  if (dash != std::string_view::npos) number = parse_u32(stem.substr(dash + 1));
  if (number) {
    if (*number == UINT32_MAX) return std::nullopt;
    new_stem = std::string(stem.substr(0, dash)) + "-" + std::to_string(*number + 1);
  } else {
    new_stem = std::string(stem) + "-1";
  }
  if (extension) new_stem += "." + std::string(*extension);
  return new_stem;
}

}  // namespace

std::string sanitize_download_filename(std::string_view suggested) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (size_t i = 0; i <= suggested.size(); ++i) {
    if (i == suggested.size() || suggested[i] == '/' || suggested[i] == '\\') {
      pieces.push_back(suggested.substr(start, i - start));
      start = i + 1;
    }
  }
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
    const std::string_view piece = trim_unicode_whitespace(*it);
    if (piece.empty()) continue;
    if (piece == "." || piece == ".." || piece.find(':') != std::string_view::npos) break;
    return std::string(piece);
  }
  return "download";
}

std::string next_free_download_path(const std::string& path, PathStyle style,
                                    const PathExists& exists) {
  std::string candidate = path;
  while (exists(candidate)) {
    const PathSplit split = split_last_component(candidate, style);
    auto name = next_name(split.name);
    if (!name) return path;
    candidate = std::string(split.parent) + *name;
  }
  return candidate;
}

std::string next_free_download_path(const std::string& path) {
  return next_free_download_path(path, kNativePathStyle, [](const std::string& p) {
    struct stat info;
    return ::lstat(p.c_str(), &info) == 0;
  });
}

}  // namespace orlo
