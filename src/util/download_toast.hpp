// The small toasts a download shows inside the page, in English or Chinese.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/ui_language.hpp"

namespace orlo::shell {
class Window;
}

namespace orlo {

enum class DownloadToast { Started, SavedReveal, Failed, CannotSave };

// Chinese when the tag starts with "zh" or contains "CN", "TW" or "HK" (case-sensitive).
bool language_is_chinese(std::string_view language);

using shell::EnvLookup;

// The toast's text. The hint decides whenever there is one (the empty hint too); without it,
// the locale that messages follow (`shell::messages_locale`: LANGUAGE where it applies, then
// LC_ALL, LC_MESSAGES, LANG) decides, variables that are not valid UTF-8 counting as unset.
std::string download_toast_text(DownloadToast kind, const std::optional<std::string>& hint,
                                const EnvLookup& env);
// Same, reading the process environment.
std::string download_toast_text(DownloadToast kind, const std::optional<std::string>& hint);

// The desktop notification for a failed download, as the page scripts word theirs.
struct DownloadErrorNotice {
  std::string title;
  std::string body;
};
DownloadErrorNotice download_error_notice(std::string_view file_name,
                                          const std::optional<std::string>& hint);

// Shows the text as a toast in the window's page; a failure is logged and otherwise ignored.
void show_toast(shell::Window& window, std::string_view text);
// The success toast, whose action sends `reveal_download`.
void show_reveal_toast(shell::Window& window, std::string_view text);
// A failure's toast, which screen readers speak at once (an alert) rather than when idle.
void show_failure_toast(shell::Window& window, std::string_view text);

}  // namespace orlo
