// The user-interface language as a Windows language id (LANGID), derived from the locale
// variables, so code written against the Windows numbering reads it unchanged.
#pragma once

#include <cstdint>
#include <string_view>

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

// Maps a POSIX locale name ("zh_TW.UTF-8", "zh-hk", "en_GB@euro", "C") to a language id.
// Chinese locales map by region as in `language_ids`; every other locale, and an empty or
// unreadable name, gives English (United States). Case does not matter; "_" and "-" both
// separate language and region.
uint16_t ui_language_from_locale(std::string_view locale);

// The language the user's messages appear in: the first non-empty of LC_ALL, LC_MESSAGES and
// LANG (the C library's order for message texts), mapped by `ui_language_from_locale`.
uint16_t user_default_ui_language();

}  // namespace orlo::shell
