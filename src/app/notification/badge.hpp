// The page's application badge, shown as a number on the main window. One process-wide counter
// remembers the last number asked for; only the UI thread touches it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/result.hpp"

namespace orlo::shell {
class App;
}

namespace orlo {

inline constexpr int64_t kMaxBadgeCount = 99999;
inline constexpr size_t kMaxBadgeLabelLength = 16;  // Unicode scalar values, after trimming

shell::Status increment_dock_badge(shell::App& app);
shell::Status set_dock_badge(shell::App& app, std::optional<int64_t> count);
shell::Status set_dock_badge_label(shell::App& app, const std::optional<std::string>& label);
shell::Status clear_dock_badge(shell::App& app);

// Asks for the number when `show` is set and it lies from 1 to 99999, else for no badge.
shell::Status apply_badge_count(shell::App& app, bool show, int64_t number);
// Sets the main window's badge from a text: a whole decimal number shows, any other text shows
// the badge without a number (a flag), none or the empty text removes the badge.
shell::Status set_main_window_badge(shell::App& app, const std::optional<std::string>& text);
// A decimal integer in the signed 64-bit range with an optional sign and nothing else.
std::optional<int64_t> parse_badge_number(std::string_view text);

// The counter as it stands.
int64_t badge_count();

}  // namespace orlo
