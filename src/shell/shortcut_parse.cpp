/*
 * Turns shortcut texts into a `Shortcut`. The text is split at each "+", and each part is trimmed
 * and lower-cased. The part is tried first as a modifier, then as a key, and any other part is an
 * error. Modifier bits are ORed together, so a repeated modifier counts once. Once all parts are
 * read, the id is hashed from the modifier bits and the key's normalised name. Example: "Ctrl +
 * Shift+k" gives modifiers 2|1 = 3, key "K", and the id of bytes 3,0,0,0,'K'.
 */
#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "shell/services.hpp"

namespace orlo::shell {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

std::optional<uint32_t> modifier_of(const std::string& name) {
  using namespace shortcut_modifiers;
  if (name == "cmdorctrl" || name == "commandorcontrol" || name == "ctrl" || name == "control")
    return kControl;
  if (name == "cmd" || name == "command" || name == "super" || name == "meta") return kSuper;
  if (name == "alt" || name == "option") return kAlt;
  if (name == "shift") return kShift;
  return std::nullopt;
}

struct KeyName {
  const char* spelling;  // lower case
  const char* normalised;
};

constexpr std::array kNamedKeys = {
    KeyName{"space", "Space"},
    KeyName{"enter", "Enter"},
    KeyName{"return", "Enter"},
    KeyName{"tab", "Tab"},
    KeyName{"escape", "Escape"},
    KeyName{"esc", "Escape"},
    KeyName{"backspace", "Backspace"},
    KeyName{"delete", "Delete"},
    KeyName{"insert", "Insert"},
    KeyName{"home", "Home"},
    KeyName{"end", "End"},
    KeyName{"pageup", "PageUp"},
    KeyName{"pagedown", "PageDown"},
    KeyName{"up", "Up"},
    KeyName{"down", "Down"},
    KeyName{"left", "Left"},
    KeyName{"right", "Right"},
    KeyName{"arrowup", "Up"},
    KeyName{"arrowdown", "Down"},
    KeyName{"arrowleft", "Left"},
    KeyName{"arrowright", "Right"},
    KeyName{"comma", "Comma"},
    KeyName{",", "Comma"},
    KeyName{"period", "Period"},
    KeyName{".", "Period"},
    KeyName{"minus", "Minus"},
    KeyName{"-", "Minus"},
    KeyName{"equal", "Equal"},
    KeyName{"=", "Equal"},
    KeyName{"plus", "Plus"},
    KeyName{"semicolon", "Semicolon"},
    KeyName{";", "Semicolon"},
    KeyName{"quote", "Quote"},
    KeyName{"'", "Quote"},
    KeyName{"backquote", "Backquote"},
    KeyName{"`", "Backquote"},
    KeyName{"slash", "Slash"},
    KeyName{"/", "Slash"},
    KeyName{"backslash", "Backslash"},
    KeyName{"\\", "Backslash"},
    KeyName{"bracketleft", "BracketLeft"},
    KeyName{"[", "BracketLeft"},
    KeyName{"bracketright", "BracketRight"},
    KeyName{"]", "BracketRight"},
};

std::optional<std::string> key_of(const std::string& name) {
  // Single letters and digits come before the table, so only punctuation and longer names reach
  // it.
  if (name.size() == 1 && std::isalpha(static_cast<unsigned char>(name[0])))
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(name[0]))));
  if (name.size() == 1 && std::isdigit(static_cast<unsigned char>(name[0]))) return name;
  // Takes "f1" to "f24" with no leading zero: "f0" and "f05" fail the digit check, and "f25"
  // passes it but fails the range. Each of these then finds no match in the table either.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f' &&
      std::all_of(name.begin() + 1, name.end(),
                  [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) &&
      name[1] != '0') {
    int n = std::stoi(name.substr(1));
    if (n >= 1 && n <= 24) return "F" + std::to_string(n);
  }
  // Each spelling is compared with the lower-cased name, which is why the table holds lower-case
  // spellings only.
  for (const auto& k : kNamedKeys)
    if (name == k.spelling) return std::string(k.normalised);
  return std::nullopt;
}

// FNV-1a over the modifiers and the key: equal pairs always get equal ids.
uint32_t shortcut_id(uint32_t modifiers, const std::string& key) {
  uint32_t hash = 2166136261u;
  auto mix = [&](unsigned char byte) {
    hash ^= byte;
    hash *= 16777619u;
  };
  // The modifier word goes in as four bytes, lowest byte first, through shifts, so the id does not
  // depend on the host's byte order.
  for (int i = 0; i < 4; ++i) mix(static_cast<unsigned char>(modifiers >> (8 * i)));
  for (char c : key) mix(static_cast<unsigned char>(c));
  return hash;
}

}  // namespace

Result<Shortcut> parse_shortcut(std::string_view text) {
  auto fail = [&](const std::string& why) {
    return Error("invalid shortcut \"" + std::string(text) + "\": " + why, ErrorKind::InvalidInput);
  };
  // A text made only of blanks fails here, before the split.
  if (trim(text).empty()) return fail("it is empty");
  Shortcut shortcut;
  std::optional<std::string> key;
  size_t start = 0;
  for (;;) {
    // A "+" key cannot be written as the character, because it is the separator: "Ctrl++" yields
    // an empty part and fails. "Ctrl+Plus" is the way to write it.
    const size_t plus = text.find('+', start);
    const std::string_view part =
        trim(text.substr(start, plus == std::string_view::npos ? text.npos : plus - start));
    if (part.empty()) return fail("an empty part between \"+\" signs");
    const std::string name = lower(part);
    if (auto modifier = modifier_of(name)) {
      // Modifiers must all come before the key: in "K+Ctrl" the modifier is rejected. The message
      // quotes the part as written, not lower-cased.
      if (key) return fail("the modifier \"" + std::string(part) + "\" comes after the key");
      shortcut.modifiers |= *modifier;
    } else if (auto k = key_of(name)) {
      if (key) return fail("more than one key");
      key = *k;
    } else {
      return fail("unknown key \"" + std::string(part) + "\"");
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (!key) return fail("no key, only modifiers");
  shortcut.key = *key;
  // The id is computed only after the key is known, so it always covers the final set of
  // modifiers.
  shortcut.id = shortcut_id(shortcut.modifiers, shortcut.key);
  return shortcut;
}

}  // namespace orlo::shell
