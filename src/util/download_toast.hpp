// The small toasts a download shows inside the page, in English or Chinese.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orlo::shell {
class Window;
}

namespace orlo {

enum class DownloadToast { Started, SavedReveal, Failed, CannotSave };

// Chinese when the tag starts with "zh" or contains "CN", "TW" or "HK" (case-sensitive).
bool language_is_chinese(std::string_view language);

// The value of an environment variable, or none when it is unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The toast's text. The hint decides whenever there is one (the empty hint too); without it,
// the first of LANG, LC_ALL, LC_MESSAGES and LANGUAGE that is set to valid UTF-8 decides.
std::string download_toast_text(DownloadToast kind, const std::optional<std::string>& hint,
                                const EnvLookup& env);
// Same, reading the process environment.
std::string download_toast_text(DownloadToast kind, const std::optional<std::string>& hint);

// Shows the text as a toast in the window's page; a failure is logged and otherwise ignored.
void show_toast(shell::Window& window, std::string_view text);
// The success toast, whose action sends `reveal_download`.
void show_reveal_toast(shell::Window& window, std::string_view text);

}  // namespace orlo
