#include "util/file_names.hpp"

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "shell/url/encoding.hpp"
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

// Characters a name must not carry: the controls (a NUL would cut the name short at the
// system's boundary) and the format characters (category Cf), which are invisible and, for the
// bidirectional ones, reorder what the user reads ("invoice\u202Efdp.exe" shows as
// "invoiceexe.pdf").
bool is_hidden_character(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  static constexpr std::pair<char32_t, char32_t> kFormat[] = {
      {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
      {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
      {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
      {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
      {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
      {0xE0020, 0xE007F}};
  for (const auto& [first, last] : kFormat)
    if (c >= first && c <= last) return true;
  return false;
}

std::string replace_hidden_characters(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t pos = 0; pos < name.size();) {
    char32_t code = 0;
    const size_t length = shell::url_detail::decode_utf8_at(name, pos, code);
    if (length == 0) {  // not UTF-8: left for the caller's own check
      out += name[pos++];
      continue;
    }
    if (is_hidden_character(code))
      out += '_';
    else
      out.append(name.substr(pos, length));
    pos += length;
  }
  return out;
}

// The first `limit` bytes of the text, cut at a character boundary.
std::string_view utf8_prefix(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t end = limit;
  while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

std::string shorten_file_name(std::string_view name, size_t limit) {
  if (name.size() <= limit) return std::string(name);
  // The extension stays when it is short enough to be one.
  const size_t dot = name.rfind('.');
  std::string_view extension;
  if (dot != std::string_view::npos && dot != 0 && name.size() - dot <= limit / 4)
    extension = name.substr(dot);
  const std::string_view stem = name.substr(0, name.size() - extension.size());
  std::string shortened(utf8_prefix(stem, limit - extension.size()));
  shortened.append(extension);
  return shortened;
}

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
    return shorten_file_name(replace_hidden_characters(piece), kMaxDownloadNameBytes);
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
