/*
 * Reads and writes the main window's last address as one text file in the application-data folder.
 * Only http or https addresses are kept, in the URL parser's serialised form.
 */
#include "app/window/last_url.hpp"

#include <filesystem>
#include <system_error>

#include "app/navigation/start_url.hpp"
#include "app/window/labels.hpp"
#include "shell/log.hpp"
#include "shell/paths.hpp"
#include "shell/url/url.hpp"

namespace orlo {

namespace fs = std::filesystem;

std::optional<std::string> read_last_url(const shell::App& app) {
  auto dir = shell::app_data_dir(app);
  if (!dir) {
    shell::log_line("[Orlo] Could not locate the last URL: " + dir.error().text);
    return std::nullopt;
  }
  auto text = shell::read_text_file((fs::path(*dir) / kLastUrlFileName).string());
  if (!text) {
    // A missing file is the normal case on a first start and is not logged; any other read error
    // is.
    if (text.error().kind != shell::ErrorKind::NotFound)
      shell::log_line("[Orlo] Could not read the last URL: " + text.error().text);
    return std::nullopt;
  }
  auto url = shell::Url::parse(*text);
  // Text that does not parse, or whose scheme is_http_scheme rejects, is ignored, so a damaged
  // file leaves the window at its requested start.
  if (!url || !is_http_scheme(url->scheme())) return std::nullopt;
  return url->href();
}

std::optional<std::string> current_webview_url(const shell::WindowHandle& window) {
  auto url = window->url();
  if (!url) return std::nullopt;
  return *url;
}

namespace {

bool is_page_type(const std::string& type) {
  return type == "text/html" || type == "application/xhtml+xml";
}

}  // namespace

void save_last_url(shell::App& app, const SiteRule& site) {
  // Each check below returns quietly when it fails, leaving the file as it was: no main window, an
  // address outside the site, or a document that is neither HTML nor XHTML.
  auto window = app.find_window(kMainWindowLabel);
  if (!window) return;
  auto address = current_webview_url(window);
  if (!address || !is_site_address(site, *address)) return;
  auto type = window->document_type();
  if (!type || !is_page_type(*type)) return;
  auto dir = shell::app_data_dir(app);
  if (!dir) {
    shell::log_line("[Orlo] Could not save the last URL: " + dir.error().text);
    return;
  }
  auto url = shell::Url::parse(*address);
  if (!url || !is_http_scheme(url->scheme())) return;
  // The folder is created private before writing, and the write is atomic, so a later read never
  // sees half an address.
  if (auto made = shell::make_private_folder(*dir); !made) {
    shell::log_line("[Orlo] Could not save the last URL: " + made.error().text);
    return;
  }
  auto written =
      shell::write_file_atomically((fs::path(*dir) / kLastUrlFileName).string(), url->href());
  if (!written) shell::log_line("[Orlo] Could not save the last URL: " + written.error().text);
}

}  // namespace orlo
