/*
 * Sets the main window's badge from counts or labels and keeps a process-wide counter of the last
 * count shown. Each public setter stores the counter first, then goes through apply_badge_count or
 * straight to set_main_window_badge, which turns a text into a number, a flag or no badge and
 * calls the window. The counter stays within 0 to 99999: counts in range are stored, while
 * out-of-range counts, labels and clears reset it to 0. Increments start from that stored value,
 * not from what a label displayed.
 */
#include "app/notification/badge.hpp"

#include <atomic>
#include <charconv>
#include <limits>

#include "app/window/labels.hpp"
#include "shell/app.hpp"
#include "util/unicode_text.hpp"

namespace orlo {

namespace {

// Every access happens on the UI thread (the command bodies run there), so increment's
// read-change-write needs no atomic step of its own.
std::atomic<int64_t> g_badge_count{0};

void store_badge_count(int64_t value) { g_badge_count.exchange(value); }

}  // namespace

int64_t badge_count() { return g_badge_count.load(); }

std::optional<int64_t> parse_badge_number(std::string_view text) {
  // One optional sign, then digits only.
  const bool has_sign = !text.empty() && (text[0] == '+' || text[0] == '-');
  // Example: "+42" and "42" pass, "-" and "4 2" do not; a lone sign leaves no digits.
  const std::string_view digits = has_sign ? text.substr(1) : text;
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  // std::from_chars takes a leading minus but not a plus, so the plus is dropped here.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number past the signed 64-bit range, such as twenty nines, fails here as out of range and
  // gives none.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

shell::Status set_main_window_badge(shell::App& app, const std::optional<std::string>& text) {
  auto window = app.find_window(kMainWindowLabel);
  if (!window) return shell::Error("Main window not found");
  const std::optional<int64_t> number = text ? parse_badge_number(*text) : std::nullopt;
  // A label that is no number (the page's badge without one, "\u2022") is a flag: it asks for
  // attention until it is cleared, as the Badging API's flag badge does.
  const bool flag = text && !text->empty() && !number;
  if (auto set = flag ? window->set_badge_flag() : window->set_badge_count(number); !set)
    return shell::Error("Failed to set badge count: " + set.error().text);
  return shell::ok();
}

shell::Status apply_badge_count(shell::App& app, bool show, int64_t number) {
  // Zero, negative numbers and values above 99999 all remove the badge rather than show a clamped
  // number.
  if (show && number >= 1 && number <= kMaxBadgeCount)
    return set_main_window_badge(app, std::to_string(number));
  return set_main_window_badge(app, std::nullopt);
}

shell::Status increment_dock_badge(shell::App& app) {
  int64_t number = badge_count();
  // The max check keeps the increment from overflowing and the clamp holds it in range: 0 gives 1,
  // 99999 stays 99999.
  number = number == std::numeric_limits<int64_t>::max() ? number : number + 1;
  number = std::min(std::max<int64_t>(number, 1), kMaxBadgeCount);
  store_badge_count(number);
  return apply_badge_count(app, true, number);
}

shell::Status set_dock_badge(shell::App& app, std::optional<int64_t> count) {
  if (count && *count >= 1 && *count <= kMaxBadgeCount) {
    store_badge_count(*count);
    return apply_badge_count(app, true, *count);
  }
  store_badge_count(0);
  // An out-of-range count, e.g. 0 or 100000, resets the counter and removes the badge, since show
  // is false.
  return apply_badge_count(app, false, count.value_or(0));
}

shell::Status set_dock_badge_label(shell::App& app, const std::optional<std::string>& label) {
  // The counter is reset even when the label is then refused as too long.
  store_badge_count(0);
  const std::string_view trimmed = label ? trim_unicode_whitespace(*label) : std::string_view();
  if (trimmed.empty()) return set_main_window_badge(app, std::nullopt);
  // The length counts scalar values, not bytes: sixteen accented letters pass, seventeen fail.
  if (count_scalar_values(trimmed) > kMaxBadgeLabelLength)
    return shell::Error(
        "Badge label must be " + std::to_string(kMaxBadgeLabelLength) + " characters or fewer",
        shell::ErrorKind::InvalidInput);
  // A label that trims to digits, such as " 12 ", shows as the count 12 while the counter stays 0.
  return set_main_window_badge(app, std::string(trimmed));
}

shell::Status clear_dock_badge(shell::App& app) {
  store_badge_count(0);
  return apply_badge_count(app, false, 0);
}

}  // namespace orlo
