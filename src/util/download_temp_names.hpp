// Temporary names of unfinished downloads: hidden, beside the final name, and carrying the
// identity of the process that writes them, so that a later start can tell what a process that
// no longer runs has left behind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orlo {

// A process, told apart from a later one with the same id by its start time.
struct DownloadOwner {
  uint64_t pid = 0;
  uint64_t start_time = 0;
  bool operator==(const DownloadOwner&) const = default;
};

// The web view writes a download's body to its destination's name with this suffix.
inline constexpr std::string_view kWebViewPartSuffix = ".wkdownload";

// ".NAME.PID-START-SERIAL.orlo-part"; a long final name is shortened (at a character
// boundary) so that the result stays a valid file name.
std::string download_temp_name(std::string_view final_name, const DownloadOwner& owner,
                               uint64_t serial);

// The owner named by a temporary name, also with the web view's suffix after it; none for a
// name that is no download temporary.
std::optional<DownloadOwner> download_temp_owner(std::string_view file_name);

}  // namespace orlo
