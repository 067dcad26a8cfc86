// The texts of the questions the program asks on a site's behalf: permission prompts, opening
// another application, leaving a page with unsaved work. In the program's languages, chosen as
// for its other texts (the tray menu): Chinese of Taiwan, Hong Kong or Macao reads Traditional
// Chinese, other Chinese Simplified, everything else English.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/site_decisions.hpp"
#include "shell/ui_language.hpp"

namespace orlo::shell {

using PromptLanguage = TextLanguage;

// By a Windows language id, as `user_default_ui_language` gives it.
inline PromptLanguage prompt_language(uint16_t langid) { return text_language_for(langid); }

struct PromptText {
  std::string question;  // the dialog's main line
  std::string detail;    // what the answer means, who asks
  std::string accept;    // the button that says yes (with a mnemonic)
  std::string refuse;    // the button that says no (with a mnemonic)
  std::string remember;  // the "always" check box, empty when the prompt has none
};

// A site asks for what `asking.kind` names ("microphone", "camera", "microphone+camera",
// "screen", "geolocation", "device-list", "clipboard", "notifications", "protected-media",
// "storage-access"; anything else reads as a generic request). An embedded frame's prompt
// names the page it is embedded in too. `remembered`: the answer holds for later requests;
// `proven`: the asking frame is known (otherwise the request may come from a frame in the page).
PromptText permission_prompt(PromptLanguage language, const SiteAsking& asking, bool remembered,
                             bool proven);

// A site asks to open a `scheme` address with the application the system names `application`.
PromptText open_application_prompt(PromptLanguage language, const std::string& application,
                                   const std::string& scheme, const SiteAsking& asking);

// The page at `origin` asks to stay because it has unsaved work.
PromptText leave_page_prompt(PromptLanguage language, const std::string& origin);

}  // namespace orlo::shell
