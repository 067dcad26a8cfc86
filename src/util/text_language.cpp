/*
 * Maps a Windows language id to a text language: ids outside Chinese get English, and Chinese ones
 * split on the sublanguage.
 */
#include "util/text_language.hpp"

namespace orlo {

namespace {
constexpr uint16_t kLangChinese = 4;
}  // namespace

TextLanguage text_language_for(uint16_t langid) {
  // The low ten bits are the primary language and the high six the sublanguage.
  const uint16_t primary = langid & 0x3FF;
  const uint16_t sub = langid >> 10;
  if (primary != kLangChinese) return TextLanguage::English;
  if (sub == 1 || sub == 3 || sub == 5) return TextLanguage::TraditionalChinese;
  return TextLanguage::SimplifiedChinese;
}

}  // namespace orlo
