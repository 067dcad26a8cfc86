/*
 * Turns a window's configuration into a start address and holds back http(s) starts.
 * configured_start_url accepts "web" and "local" as app paths; defer_web_start then swaps a web
 * address for "about:blank" and returns the address to open later, which the caller loads once its
 * handlers exist.
 */
#include "app/navigation/start_url.hpp"

#include "shell/url/url.hpp"

namespace orlo {

shell::Result<StartUrl> configured_start_url(const WindowConfig& window) {
  // Any other url_type, including an empty one, is an invalid-input error naming the value.
  if (window.url_type == "web" || window.url_type == "local") return StartUrl::app_path(window.url);
  return shell::Error("url_type must be 'web' or 'local', got '" + window.url_type + "'",
                      shell::ErrorKind::InvalidInput);
}

DeferredStart defer_web_start(const StartUrl& start) {
  // A Direct start is not held back even when it is an http address; an app path that does not
  // parse as an absolute URL, such as "index.html", starts as it is.
  if (start.kind == StartUrl::Kind::Remote || start.kind == StartUrl::Kind::AppPath) {
    auto url = shell::Url::parse(start.text);
    if (url && is_http_scheme(url->scheme())) return {StartUrl::direct("about:blank"), url->href()};
  }
  return {start, std::nullopt};
}

std::optional<std::string> url_scheme_of(const std::string& text) {
  auto url = shell::Url::parse(text);
  if (!url) return std::nullopt;
  return url->scheme();
}

bool is_http_scheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

}  // namespace orlo
