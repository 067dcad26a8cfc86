/*
 * Chooses the locale folders whose messages apply, merges their catalogues case-insensitively, and
 * formats messages the way `i18n.getMessage` does. format_message looks up an entry and passes its
 * text to substitute. substitute handles "$$", "$1".."$9" and named placeholders, and placeholder
 * resolves a named one from the entry's "placeholders" object. A placeholder's own content may use
 * "$1".."$9" but not further names, so nothing nests.
 */
#include "shell/webext/locale_messages.hpp"

#include <algorithm>
#include <cctype>

#include "shell/url/encoding.hpp"

namespace orlo::shell::webext {

namespace {

using url_detail::ascii_lowercase;

// "$$" is one "$", "$1".."$9" the substitutions (missing ones empty); `named` answers "$name$"
// or leaves it as written. One pass, so that nothing substituted is read again.
template <class Named>
std::string substitute(std::string_view text, const std::vector<std::string>& values,
                       const Named& named) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    // A "$" at the very end has nothing after it and is copied as it is.
    if (text[i] != '$' || i + 1 == text.size()) {
      out += text[i++];
      continue;
    }
    const char next = text[i + 1];
    if (next == '$') {
      out += '$';
      i += 2;
    } else if (next >= '1' && next <= '9') {
      const size_t index = static_cast<size_t>(next - '1');
      // For example, "$2" with only one value adds nothing.
      if (index < values.size()) out += values[index];
      i += 2;
    } else if (const size_t close = text.find('$', i + 1); close != std::string_view::npos) {
      // The name between the two "$" signs is lowercased, so "$User$" and "$user$" look up the
      // same placeholder. For example, "Hi $user$!" with "user" answering "Bob" gives "Hi Bob!".
      if (auto content = named(ascii_lowercase(text.substr(i + 1, close - i - 1)))) {
        out += *content;
        i = close + 1;
      } else {
        // When the name is unknown, only the "$" is copied and scanning continues after it. The
        // name and its closing "$" are then read as ordinary text.
        out += text[i++];
      }
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::optional<std::string> placeholder(const Json& placeholders, const std::string& name,
                                       const std::vector<std::string>& values) {
  if (!placeholders.is_object()) return std::nullopt;
  for (const auto& [key, value] : placeholders.items()) {
    // Placeholder keys are compared in lower case because `name` arrives lowercased. An entry that
    // is not an object is passed over, so a later key with the same name can still answer.
    if (ascii_lowercase(key) != name || !value.is_object()) continue;
    auto content = value.find("content");
    if (content == value.end() || !content->is_string()) return std::nullopt;
    // The named lookup here always answers nothing, so "$other$" inside placeholder content stays
    // literal.
    return substitute(content->get<std::string>(), values,
                      [](const std::string&) { return std::optional<std::string>(); });
  }
  return std::nullopt;
}

}  // namespace

bool is_locale_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
  });
}

std::vector<std::string> locale_fallbacks(std::string_view ui_locale,
                                          const std::optional<std::string>& default_locale) {
  std::vector<std::string> out;
  auto add = [&](const std::string& name) {
    if (is_locale_name(name) && std::find(out.begin(), out.end(), name) == out.end())
      out.push_back(name);
  };
  // For example, "de-AT.UTF-8@euro" is cut at the first "." or "@" to "de-AT", then becomes
  // "de_AT". That adds "de_AT" and "de". A locale without "_" adds itself again, and the duplicate
  // check drops the second copy.
  std::string locale(ui_locale.substr(0, ui_locale.find_first_of(".@")));
  std::replace(locale.begin(), locale.end(), '-', '_');
  if (!locale.empty() && locale != "C" && locale != "POSIX") {
    add(locale);
    add(locale.substr(0, locale.find('_')));
  }
  if (default_locale) add(*default_locale);
  return out;
}

std::string ui_language_tag(std::string_view ui_locale) {
  std::string locale(ui_locale.substr(0, ui_locale.find_first_of(".@")));
  // For example, "pt_BR.UTF-8" gives "pt-BR".
  if (locale.empty() || locale == "C" || locale == "POSIX") return "en-US";
  std::replace(locale.begin(), locale.end(), '_', '-');
  return locale;
}

Json merge_catalogues(const std::vector<Json>& documents) {
  Json merged = Json::object();
  for (const auto& document : documents) {
    if (!document.is_object()) continue;
    for (const auto& [name, entry] : document.items()) {
      const std::string key = ascii_lowercase(name);
      // A name already taken by an earlier, better document is kept. An entry that is not an
      // object is skipped, so a worse locale can still supply that name.
      if (!merged.contains(key) && entry.is_object()) merged[key] = entry;
    }
  }
  return merged;
}

std::string format_message(const Json& catalogue, std::string_view name,
                           const std::vector<std::string>& substitutions, const Json& predefined) {
  const std::string key = ascii_lowercase(name);
  // "@@" names are answered only from `predefined`, never from the catalogue. Lowercasing the key
  // lets "@@UI_LOCALE" find "@@ui_locale".
  if (key.starts_with("@@")) {
    auto it = predefined.find(key);
    return it != predefined.end() && it->is_string() ? it->get<std::string>() : "";
  }
  auto entry = catalogue.find(key);
  if (entry == catalogue.end() || !entry->is_object()) return "";
  auto message = entry->find("message");
  if (message == entry->end() || !message->is_string()) return "";
  const Json placeholders = entry->value("placeholders", Json::object());
  return substitute(message->get<std::string>(), substitutions,
                    [&](const std::string& placeholder_name) {
                      return placeholder(placeholders, placeholder_name, substitutions);
                    });
}

}  // namespace orlo::shell::webext
