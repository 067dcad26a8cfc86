#include "util/download_temp_names.hpp"

#include <charconv>

namespace orlo {

namespace {

constexpr std::string_view kTempSuffix = ".orlo-part";
// Room for the dots, the owner, the serial and the suffix within 255 bytes.
constexpr size_t kMaxKeptName = 160;

std::string_view shortened(std::string_view name) {
  if (name.size() <= kMaxKeptName) return name;
  size_t end = kMaxKeptName;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

std::optional<uint64_t> take_number(std::string_view& text, char end) {
  const size_t stop = text.find(end);
  const std::string_view digits = text.substr(0, stop);
  uint64_t value = 0;
  auto [ptr, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || ptr != digits.data() + digits.size())
    return std::nullopt;
  text.remove_prefix(stop == std::string_view::npos ? text.size() : stop + 1);
  return value;
}

}  // namespace

std::string download_temp_name(std::string_view final_name, const DownloadOwner& owner,
                               uint64_t serial) {
  return "." + std::string(shortened(final_name)) + "." + std::to_string(owner.pid) + "-" +
         std::to_string(owner.start_time) + "-" + std::to_string(serial) + std::string(kTempSuffix);
}

std::optional<DownloadOwner> download_temp_owner(std::string_view file_name) {
  if (file_name.ends_with(kWebViewPartSuffix)) file_name.remove_suffix(kWebViewPartSuffix.size());
  if (!file_name.starts_with('.') || !file_name.ends_with(kTempSuffix)) return std::nullopt;
  file_name.remove_suffix(kTempSuffix.size());
  const size_t dot = file_name.rfind('.');
  if (dot == 0 || dot == std::string_view::npos) return std::nullopt;
  std::string_view stamp = file_name.substr(dot + 1);
  auto pid = take_number(stamp, '-');
  auto start = take_number(stamp, '-');
  auto serial = take_number(stamp, '\0');
  if (!pid || !start || !serial || !stamp.empty()) return std::nullopt;
  return DownloadOwner{*pid, *start};
}

}  // namespace orlo
