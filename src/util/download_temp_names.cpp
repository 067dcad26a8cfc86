/*
 * Builds and parses the hidden temporary names of unfinished downloads. download_temp_name wraps a
 * possibly shortened final name in a leading dot, a marker from shell::temp_marker and the
 * .orlo-part suffix. download_temp_owner strips those pieces again and hands the recovered
 * ".NAME." text and marker to shell::temp_marker_owner with the same key, so both sides must keep
 * building that text the same way.
 */
#include "util/download_temp_names.hpp"

namespace orlo {

namespace {

constexpr std::string_view kTempSuffix = ".orlo-part";
// Room for the dots, the marker and the suffix within 255 bytes.
constexpr size_t kMaxKeptName = 160;

// Backs up from byte 160 while it is a UTF-8 continuation byte (10xxxxxx), so the cut lands before
// a lead byte; name[end] is in range because the size exceeds 160.
std::string_view shortened(std::string_view name) {
  if (name.size() <= kMaxKeptName) return name;
  size_t end = kMaxKeptName;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

}  // namespace

std::string download_temp_name(std::string_view final_name, const DownloadOwner& owner,
                               uint64_t serial, std::string_view key) {
  // The same dotted name is also handed to the marker, and the owner lookup later passes the
  // prefix it recovers.
  const std::string before = "." + std::string(shortened(final_name)) + ".";
  return before + shell::temp_marker(key, before, owner, serial) + std::string(kTempSuffix);
}

std::optional<DownloadOwner> download_temp_owner(std::string_view file_name, std::string_view key) {
  // The web view's suffix comes off first, so its part file maps to the same owner.
  if (file_name.ends_with(kWebViewPartSuffix)) file_name.remove_suffix(kWebViewPartSuffix.size());
  if (!file_name.starts_with('.') || !file_name.ends_with(kTempSuffix)) return std::nullopt;
  file_name.remove_suffix(kTempSuffix.size());
  // The marker follows the last dot; a dot at 0 would leave no name between the leading dot and
  // the marker.
  const size_t dot = file_name.rfind('.');
  if (dot == 0 || dot == std::string_view::npos) return std::nullopt;
  return shell::temp_marker_owner(key, file_name.substr(0, dot + 1), file_name.substr(dot + 1));
}

}  // namespace orlo
