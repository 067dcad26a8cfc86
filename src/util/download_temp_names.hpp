// Temporary names of unfinished downloads: hidden, beside the final name, and carrying the
// program's marker (the writing process and a check over the name), so that a later start can
// tell what a process of the program that no longer runs has left behind, and nothing else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/temp_marker.hpp"

namespace orlo {

using DownloadOwner = shell::ProcessIdentity;

// The web view writes a download's body to its destination's name with this suffix.
inline constexpr std::string_view kWebViewPartSuffix = ".wkdownload";

// ".NAME.PID-START-SERIAL-CHECK.orlo-part" (the marker of shell/temp_marker.hpp with `key`);
// a long final name is shortened (at a character boundary) so that the result stays a valid
// file name.
std::string download_temp_name(std::string_view final_name, const DownloadOwner& owner,
                               uint64_t serial, std::string_view key);

// The owner named by a temporary name, also with the web view's suffix after it; none for a
// name that is no download temporary of the program with this key.
std::optional<DownloadOwner> download_temp_owner(std::string_view file_name, std::string_view key);

}  // namespace orlo
