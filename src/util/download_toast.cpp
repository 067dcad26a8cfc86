/*
 * Picks English or Chinese wording for the download toasts and the failure notification, and shows
 * a toast by evaluating a window.orloToast call in the page. A hint, when given, decides the
 * language; otherwise the messages locale read from the environment does. Each show function
 * quotes the text as JSON and logs, rather than returns, an eval failure.
 */
#include "util/download_toast.hpp"

#include "shell/json.hpp"
#include "shell/log.hpp"
#include "shell/window.hpp"
#include "util/unicode_text.hpp"

namespace orlo {

namespace {

struct ToastTexts {
  const char* english;
  const char* chinese;
};

// CannotSave breaks out to the final return, which also serves any value outside the listed cases.
ToastTexts texts_of(DownloadToast kind) {
  switch (kind) {
    case DownloadToast::Started:
      return {"Start downloading~", "开始下载中~"};
    case DownloadToast::SavedReveal:
      return {"Download successful, click to show in folder~", "下载成功，点击在文件夹中显示~"};
    case DownloadToast::Failed:
      return {"Download failed~", "下载失败~"};
    case DownloadToast::CannotSave:
      break;
  }
  return {"Cannot save to the download directory~", "无法保存到下载目录~"};
}

bool environment_asks_for_chinese(const EnvLookup& env) {
  auto locale = shell::messages_locale([&env](const char* name) -> std::optional<std::string> {
    auto value = env(name);
    if (value && !is_valid_utf8(*value)) return std::nullopt;
    return value;
  });
  // With no locale at all the texts are English.
  return locale && language_is_chinese(*locale);
}

// The text as a JavaScript string literal. The toast texts need no escaping today; quoting
// them as JSON keeps any future text from breaking out of the call.
std::string script_string(std::string_view text) {
  // Compact output with non-ASCII text left as is (ensure_ascii false); invalid UTF-8 is replaced
  // instead of throwing.
  return shell::Json(std::string(text)).dump(-1, ' ', false, shell::Json::error_handler_t::replace);
}

void evaluate_toast(shell::Window& window, const std::string& script) {
  if (auto status = window.eval(script); !status)
    shell::log_line("[Orlo] Failed to show toast: " + status.error().text);
}

}  // namespace

bool language_is_chinese(std::string_view language) {
  // E.g. "zh-Hans" matches by prefix and "en_CN" by substring; the substring tests match "CN",
  // "TW" or "HK" anywhere in the tag, not only as a region.
  return language.starts_with("zh") || language.find("CN") != std::string_view::npos ||
         language.find("TW") != std::string_view::npos ||
         language.find("HK") != std::string_view::npos;
}

std::string download_toast_text(DownloadToast kind, const std::optional<std::string>& hint,
                                const EnvLookup& env) {
  // An empty hint still takes this branch and is not Chinese, so it gives English without reading
  // the environment.
  const bool chinese = hint ? language_is_chinese(*hint) : environment_asks_for_chinese(env);
  const ToastTexts texts = texts_of(kind);
  return chinese ? texts.chinese : texts.english;
}

std::string download_toast_text(DownloadToast kind, const std::optional<std::string>& hint) {
  return download_toast_text(kind, hint, shell::process_environment());
}

DownloadErrorNotice download_error_notice(std::string_view file_name,
                                          const std::optional<std::string>& hint) {
  // Same choice as download_toast_text, with the process environment.
  const bool chinese = hint ? language_is_chinese(*hint)
                            : environment_asks_for_chinese(shell::process_environment());
  if (chinese) return {"下载错误", "下载失败: " + std::string(file_name)};
  return {"Download Error", "Download failed: " + std::string(file_name)};
}

void show_toast(shell::Window& window, std::string_view text) {
  evaluate_toast(window, "window.orloToast(" + script_string(text) + ");");
}

void show_reveal_toast(shell::Window& window, std::string_view text) {
  // The second argument is the action that the toast sends.
  evaluate_toast(window, "window.orloToast(" + script_string(text) + ", \"reveal_download\");");
}

void show_failure_toast(shell::Window& window, std::string_view text) {
  // Null fills the action slot so that the third argument, "alert", can be given.
  evaluate_toast(window, "window.orloToast(" + script_string(text) + ", null, \"alert\");");
}

}  // namespace orlo
