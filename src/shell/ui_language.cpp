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
}  // namespace

uint16_t ui_language_from_locale(std::string_view locale) {
  // Drop the codeset and modifier: "zh_TW.UTF-8@x" -> "zh_TW".
  locale = locale.substr(0, locale.find_first_of(".@"));
  const size_t separator = locale.find_first_of("_-");
  const std::string language = lower(locale.substr(0, separator));
  if (language != "zh") return language_ids::kEnglishUnitedStates;
  if (separator == std::string_view::npos) return language_ids::kChineseNeutral;
  const std::string region = lower(locale.substr(separator + 1));
  if (region == "tw") return language_ids::kChineseTaiwan;
  if (region == "hk") return language_ids::kChineseHongKong;
  if (region == "mo") return language_ids::kChineseMacao;
  if (region == "cn") return language_ids::kChinesePrc;
  if (region == "sg") return language_ids::kChineseSingapore;
  return language_ids::kChineseNeutral;
}

uint16_t user_default_ui_language() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && value[0] != '\0') return ui_language_from_locale(value);
  }
  return language_ids::kEnglishUnitedStates;
}

}  // namespace orlo::shell
