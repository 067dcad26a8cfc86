#include "app/downloads/download_handler.hpp"

#include <memory>

#include "app/downloads/download_folder.hpp"
#include "shell/app.hpp"
#include "shell/log.hpp"
#include "util/download_toast.hpp"
#include "util/file_names.hpp"
#include "util/path_style.hpp"
#include "util/unicode_text.hpp"

namespace orlo {

namespace {

// The last component of the path the web view proposes; none for an empty path or one that
// ends in "..".
std::optional<std::string> proposed_file_name(const std::string& path) {
  std::string_view rest = path;
  for (;;) {
    while (!rest.empty() && is_path_separator(rest.back(), kNativePathStyle)) rest.remove_suffix(1);
    const PathSplit split = split_last_component(rest, kNativePathStyle);
    if (split.name == ".") {
      rest = split.parent;
      continue;
    }
    if (split.name.empty() || split.name == "..") return std::nullopt;
    return std::string(split.name);
  }
}

shell::Result<std::string> download_destination(const std::shared_ptr<shell::App>& app,
                                                const std::string& proposed) {
  const std::string name = proposed_file_name(proposed).value_or("download");
  auto folder =
      app ? resolve_download_dir(*app)
          : shell::Result<std::string>(shell::Error("Missing app download configuration"));
  if (!folder) return folder;
  std::string destination = join_path(*folder, sanitize_download_filename(name), kNativePathStyle);
  if (!is_valid_utf8(destination)) return shell::Error("Download destination is not valid UTF-8");
  return destination;
}

void install(std::weak_ptr<shell::App> app, const shell::WindowHandle& window,
             shell::NativeWebView& webview, const std::optional<std::string>& deferred_url) {
  // Weak references: the handler lives in the window's own web view.
  std::weak_ptr<shell::Window> weak_window = window;
  auto registered = webview.on_download_starting(
      [app = std::move(app), weak_window](shell::DownloadStarting& download) {
        auto target = weak_window.lock();
        if (!target) {
          download.cancel = true;
          return;
        }
        on_download_starting(app.lock(), *target, download);
      });
  if (!registered) {
    shell::log_line("[Orlo] Failed to initialize native Windows downloads: " +
                    registered.error().text);
    return;
  }
  if (!deferred_url) return;
  if (auto navigated = webview.navigate(*deferred_url); !navigated)
    shell::log_line("[Orlo] Failed to initialize native Windows downloads: " +
                    navigated.error().text);
}

}  // namespace

void on_download_starting(const std::shared_ptr<shell::App>& app, shell::Window& window,
                          shell::DownloadStarting& download) {
  // Cancelled first, so that every failure below leaves the download cancelled.
  download.cancel = true;
  auto destination = download_destination(app, download.result_file_path);
  if (!destination) {
    shell::log_line("[Orlo] Failed to resolve download destination: " + destination.error().text);
    show_toast(window, download_toast_text(DownloadToast::CannotSave, std::nullopt));
    return;
  }
  download.result_file_path = next_free_download_path(*destination);
  download.handled = false;
  download.cancel = false;
}

void install_download_handler(shell::App& app, const shell::WindowHandle& window,
                              shell::NativeWebView& webview,
                              const std::optional<std::string>& deferred_url) {
  install(app.weak_from_this(), window, webview, deferred_url);
}

}  // namespace orlo
