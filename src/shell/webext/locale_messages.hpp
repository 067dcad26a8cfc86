// The "_locales" of an extension: which locale's messages apply, and `i18n.getMessage`'s
// formatting with named placeholders and "$1".."$9" substitutions. Pure C++: the UI process
// merges the catalogue, the web-process extension formats from it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/json.hpp"

namespace orlo::shell::webext {

// A locale folder name is one path segment of letters, digits, "_" and "-" ("en", "pt_BR"):
// nothing that could lead out of "_locales".
bool is_locale_name(std::string_view name);

// The locale folders to look in, best first: the user's locale ("de_AT"), its language ("de"),
// the extension's default locale. `ui_locale` is a POSIX locale name ("de_AT.UTF-8@euro").
std::vector<std::string> locale_fallbacks(std::string_view ui_locale,
                                          const std::optional<std::string>& default_locale);

// The language tag `i18n.getUILanguage` answers ("de-AT"); "en-US" for "C", "POSIX" or "".
std::string ui_language_tag(std::string_view ui_locale);

// Merges "messages.json" documents given best first into one catalogue: message names in lower
// case (names are case-insensitive) to their entries; a better locale's entry wins.
Json merge_catalogues(const std::vector<Json>& documents);

// The text of a message, or "" when the catalogue has none by that name. `predefined` answers
// the "@@" names ("@@extension_id", "@@ui_locale", ...).
std::string format_message(const Json& catalogue, std::string_view name,
                           const std::vector<std::string>& substitutions, const Json& predefined);

}  // namespace orlo::shell::webext
