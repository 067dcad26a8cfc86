// The user-interface language as a Windows language id (LANGID), derived from the locale
// variables, so code written against the Windows numbering reads it unchanged.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlo::shell {

namespace language_ids {
inline constexpr uint16_t kEnglishUnitedStates = 0x0409;
inline constexpr uint16_t kChineseTaiwan = 0x0404;
inline constexpr uint16_t kChineseHongKong = 0x0C04;
inline constexpr uint16_t kChineseMacao = 0x1404;
inline constexpr uint16_t kChinesePrc = 0x0804;
inline constexpr uint16_t kChineseSingapore = 0x1004;
// Chinese without a region (for example "zh" or "zh_XX"): Windows' neutral Chinese id, whose
// sub-language 0 reads as Simplified Chinese.
inline constexpr uint16_t kChineseNeutral = 0x0004;
}  // namespace language_ids

// The languages the program's own texts come in (the tray menu, the pages it shows in place of
// a site's, the questions it asks on a site's behalf).
enum class TextLanguage { English, SimplifiedChinese, TraditionalChinese };

// By a Windows language id: Chinese (primary language 4) of Taiwan, Hong Kong or Macao
// (sub-languages 1, 3, 5) reads Traditional Chinese, other Chinese Simplified, the rest English.
TextLanguage text_language_for(uint16_t langid);

// Maps a POSIX locale name ("zh_TW.UTF-8", "zh-hk", "en_GB@euro", "C") to a language id.
// Chinese locales map by region as in `language_ids`; every other locale, and an empty or
// unreadable name, gives English (United States). Case does not matter; "_" and "-" both
// separate language and region.
uint16_t ui_language_from_locale(std::string_view locale);

// The value of an environment variable, or none when it is unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
// Reads the process environment.
EnvLookup process_environment();

// The locale that message texts follow, read as gettext reads the environment: the first
// non-empty of LC_ALL, LC_MESSAGES and LANG names the locale; unless that locale is "C" or
// "POSIX" (which is also what no variable at all means), LANGUAGE comes first where set: the
// first entry of its colon-separated list. None when nothing is set.
std::optional<std::string> messages_locale(const EnvLookup& env);

// The languages the user writes in, for spell checking, in the order the program's own texts
// look for them (as `messages_locale`: every entry of LANGUAGE first, then the locale), as
// "ll" or "ll_RR" names without codeset or modifier, each once. English (United States) when
// none is set or the locale is "C" or "POSIX".
std::vector<std::string> user_languages(const EnvLookup& env);

// The language the user's messages appear in: `messages_locale` of the process environment,
// mapped by `ui_language_from_locale`.
uint16_t user_default_ui_language();

}  // namespace orlo::shell
