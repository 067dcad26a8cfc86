/*
 * Reads the features text of window.open into a PopupFeatures and fits the result to a screen's
 * work area. parse_window_features walks the text as name and value tokens split by whitespace,
 * '=' and ','. It maps aliases such as screenX to left and reads numbers by the leading-integer
 * rule, so "width=480px" gives 480; a later duplicate overwrites an earlier one. clamp_to_area
 * then keeps each requested side between kMinPopupSide and the area's side, and moves the position
 * so the window's extent stays inside the area.
 */
#include "shell/window_features.hpp"

#include <algorithm>
#include <optional>
#include <string>

namespace orlo::shell {

namespace {

// The HTML ASCII whitespace set, which leaves out the vertical tab.
bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

bool is_separator(char c) { return is_ascii_space(c) || c == '=' || c == ','; }

// The leading integer of a value, as the HTML rules for parsing integers read it.
std::optional<double> parse_integer(std::string_view value) {
  // Skips leading spaces, takes one optional sign and then every digit that follows, ignoring any
  // trailing text: "  -12px" gives -12, while "px12" and "" give none. Digits accumulate in a
  // double, so a very long number grows large instead of wrapping.
  size_t i = 0;
  while (i < value.size() && is_ascii_space(value[i])) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
  if (i >= value.size() || value[i] < '0' || value[i] > '9') return std::nullopt;
  double number = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
    number = number * 10 + (value[i] - '0');
  return negative ? -number : number;
}

// A boolean feature's value: no value, "yes" and "true" are on, otherwise a non-zero integer.
bool parse_boolean(std::string_view value) {
  std::string lower(value);
  for (auto& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // An empty value means the name stood alone, as in "popup", which counts as on; "popup=0" and
  // "popup=no" are off.
  if (lower.empty() || lower == "yes" || lower == "true") return true;
  return parse_integer(lower).value_or(0) != 0;
}

std::string normalised_name(std::string name) {
  for (auto& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // The aliases map onto the names checked below, so "screenX=5" and "left=5" set the same field
  // and the later one wins.
  if (name == "screenx") return "left";
  if (name == "screeny") return "top";
  if (name == "innerwidth") return "width";
  if (name == "innerheight") return "height";
  return name;
}

}  // namespace

PopupFeatures parse_window_features(std::string_view text) {
  std::optional<double> width, height, left, top;
  bool popup = false;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_separator(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !is_separator(text[i])) ++i;
    // After separators have been skipped the name can be empty only at the end of the text, and
    // then it matches no feature.
    const std::string name = normalised_name(std::string(text.substr(start, i - start)));
    // Skips whitespace after the name and stops at '=', at ',', or at the first character of a
    // following token; only a stop at '=' leads to a value.
    while (i < text.size() && text[i] != '=') {
      if (text[i] == ',' || !is_separator(text[i])) break;
      ++i;
    }
    std::string_view value;
    // When stopped at '=', skips further '=' and spaces up to any comma and takes the next token
    // as the value, so "width = 480" reads as width and "480". When stopped at ',', the value
    // stays empty.
    if (i < text.size() && is_separator(text[i])) {
      while (i < text.size() && is_separator(text[i]) && text[i] != ',') ++i;
      start = i;
      while (i < text.size() && !is_separator(text[i])) ++i;
      value = text.substr(start, i - start);
    }
    if (name == "width") width = parse_integer(value);
    if (name == "height") height = parse_integer(value);
    if (name == "left") left = parse_integer(value);
    if (name == "top") top = parse_integer(value);
    if (name == "popup") popup = parse_boolean(value);
  }
  PopupFeatures features;
  features.popup = popup;
  // Sides that are missing, unparsed or not positive become 0, meaning the window's own. A size is
  // set only if some side is positive, so "width=0,height=300" gives 0 by 300.
  const double w = width && *width > 0 ? *width : 0;
  const double h = height && *height > 0 ? *height : 0;
  if (w > 0 || h > 0) features.size = Size{w, h};
  // Either coordinate alone sets a position; the missing one is 0.
  if (left || top) features.position = Position{left.value_or(0), top.value_or(0)};
  return features;
}

PopupFeatures clamp_to_area(PopupFeatures features, const ScreenArea& area) {
  // A side of the area smaller than the smallest pop-up still bounds it.
  auto side = [](double requested, double room) {
    if (requested <= 0) return 0.0;  // not asked for: the window's own
    // Raises the side to kMinPopupSide and then caps it at the area's side, taken as at least 1.
    // On a 1920-wide area, 50 becomes 100 and 5000 becomes 1920; on an 80-wide area, 50 becomes
    // 80.
    return std::min(std::max(requested, kMinPopupSide), std::max(room, 1.0));
  };
  if (features.size)
    features.size = Size{side(features.size->width, area.size.width),
                         side(features.size->height, area.size.height)};
  if (features.position) {
    auto place = [](double requested, double start, double room, double extent) {
      // The last start that keeps the window inside the area is the area start plus the room minus
      // the window's side, with kMinPopupSide used when no side was asked. Taking the max with 0
      // keeps last at or past start, as std::clamp requires. For origin 0, width 1920 and a window
      // of 480, a left of 1800 becomes 1440 and a left of -50 becomes 0.
      const double last = start + std::max(room - (extent > 0 ? extent : kMinPopupSide), 0.0);
      return std::clamp(requested, start, last);
    };
    // The size has already been clamped above, so the position fits the final size; without a size
    // both extents are 0.
    const Size size = features.size.value_or(Size{});
    features.position =
        Position{place(features.position->x, area.origin.x, area.size.width, size.width),
                 place(features.position->y, area.origin.y, area.size.height, size.height)};
  }
  return features;
}

}  // namespace orlo::shell
