// The languages the program's own texts come in (the tray menu, the pages it shows in place
// of a site's).
#pragma once

#include <cstdint>

namespace orlo {

enum class TextLanguage { English, SimplifiedChinese, TraditionalChinese };

// By a Windows language id: Chinese (primary language 4) of Taiwan, Hong Kong or Macao
// (sub-languages 1, 3, 5) reads Traditional Chinese, other Chinese Simplified, the rest English.
TextLanguage text_language_for(uint16_t langid);

}  // namespace orlo
