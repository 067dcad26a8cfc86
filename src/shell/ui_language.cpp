/*
 * Turns the locale environment variables into a Windows LANGID and into a list of spell-checking
 * languages. Variables are read through an EnvLookup, so any source of values can be passed;
 * process_environment wraps getenv. messages_locale and user_languages both pick the first
 * non-empty of LC_ALL, LC_MESSAGES and LANG, and give LANGUAGE priority unless that locale is C or
 * POSIX.
 */
#include "shell/ui_language.hpp"

#include <cctype>
#include <cstdlib>
#include <string>

namespace orlo::shell {

namespace {
std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::optional<std::string> non_empty(const EnvLookup& env, const char* name) {
  auto value = env(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}
}  // namespace

uint16_t ui_language_from_locale(std::string_view locale) {
  // Drop the codeset and modifier: "zh_TW.UTF-8@x" -> "zh_TW".
  locale = locale.substr(0, locale.find_first_of(".@"));
  const size_t separator = locale.find_first_of("_-");
  const std::string language = lower(locale.substr(0, separator));
  // Only Chinese is told apart: "en_GB" and an empty name both give 0x0409.
  if (language != "zh") return language_ids::kEnglishUnitedStates;
  if (separator == std::string_view::npos) return language_ids::kChineseNeutral;
  // The region is lowercased too, so "zh-HK" and "zh_hk" both give 0x0C04.
  const std::string region = lower(locale.substr(separator + 1));
  if (region == "tw") return language_ids::kChineseTaiwan;
  if (region == "hk") return language_ids::kChineseHongKong;
  if (region == "mo") return language_ids::kChineseMacao;
  if (region == "cn") return language_ids::kChinesePrc;
  if (region == "sg") return language_ids::kChineseSingapore;
  // An unknown region such as "zh_XX" falls back to the neutral id.
  return language_ids::kChineseNeutral;
}

EnvLookup process_environment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
  };
}

std::optional<std::string> messages_locale(const EnvLookup& env) {
  std::optional<std::string> locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if ((locale = non_empty(env, name))) break;
  // gettext passes LANGUAGE over in the C locale, whose texts are the untranslated ones.
  if (!locale || *locale == "C" || *locale == "POSIX") return locale;
  if (auto languages = non_empty(env, "LANGUAGE")) {
    std::string_view list = *languages;
    // Empty entries are skipped one character at a time: ":fr:de" yields "fr"; a list of only
    // colons falls through to the locale.
    while (!list.empty()) {
      const std::string_view entry = list.substr(0, list.find(':'));
      if (!entry.empty()) return std::string(entry);
      list.remove_prefix(1);
    }
  }
  return locale;
}

std::vector<std::string> user_languages(const EnvLookup& env) {
  std::optional<std::string> locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if ((locale = non_empty(env, name))) break;
  std::vector<std::string> names;
  auto add = [&names](std::string_view entry) {
    // Each entry loses codeset and modifier and has '-' turned into '_', so "pt-BR.UTF-8" and
    // "pt_BR" count as one name.
    entry = entry.substr(0, entry.find_first_of(".@"));
    std::string name(entry);
    for (auto& c : name)
      if (c == '-') c = '_';
    if (name.empty() || name == "C" || name == "POSIX") return;
    for (const auto& known : names)
      if (known == name) return;
    names.push_back(std::move(name));
  };
  // No locale, or C/POSIX, skips LANGUAGE and leaves the list empty for the fallback below.
  if (locale && *locale != "C" && *locale != "POSIX") {
    if (auto languages = non_empty(env, "LANGUAGE")) {
      std::string_view list = *languages;
      while (!list.empty()) {
        const size_t end = list.find(':');
        add(list.substr(0, end));
        if (end == std::string_view::npos) break;
        list.remove_prefix(end + 1);
      }
    }
    add(*locale);
  }
  if (names.empty()) names.push_back("en_US");
  return names;
}

uint16_t user_default_ui_language() {
  auto locale = messages_locale(process_environment());
  return locale ? ui_language_from_locale(*locale) : language_ids::kEnglishUnitedStates;
}

TextLanguage text_language_for(uint16_t langid) {
  constexpr uint16_t kPrimaryChinese = 4;
  // LANGID layout: the low 10 bits are the primary language, the high 6 the sub-language. Example:
  // 0x0C04 gives primary 4, sub 3, Traditional; 0x0804 gives sub 2, Simplified.
  const uint16_t primary = langid & 0x3FF;
  const uint16_t sub = langid >> 10;
  if (primary != kPrimaryChinese) return TextLanguage::English;
  if (sub == 1 || sub == 3 || sub == 5) return TextLanguage::TraditionalChinese;
  return TextLanguage::SimplifiedChinese;
}

}  // namespace orlo::shell
