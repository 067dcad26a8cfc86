// Start addresses of windows: the kinds a window can start from, and holding back a web address
// until the window's own handlers are in place.
#pragma once

#include <optional>
#include <string>

#include "lib/config.hpp"
#include "shell/result.hpp"

namespace orlo {

struct StartUrl {
  enum class Kind {
    Remote,   // an absolute URL
    AppPath,  // a path among the local assets, or an address text
    Direct,   // loaded unchanged
  };
  Kind kind = Kind::Direct;
  std::string text;

  static StartUrl remote(std::string url) { return {Kind::Remote, std::move(url)}; }
  static StartUrl app_path(std::string path) { return {Kind::AppPath, std::move(path)}; }
  static StartUrl direct(std::string url) { return {Kind::Direct, std::move(url)}; }
  bool operator==(const StartUrl&) const = default;
};

// The configured start address of a window: `url` as an app path for "web" and "local" windows.
shell::Result<StartUrl> configured_start_url(const WindowConfig& window);

struct DeferredStart {
  StartUrl start;                           // what the web view starts at
  std::optional<std::string> deferred_url;  // the held-back http(s) address, serialised
};

// An http or https start address (a remote one, or an app path that is an absolute URL) is held
// back: the web view starts at "about:blank" and the address is opened later, once the
// download handler exists. Anything else starts as it is.
DeferredStart defer_web_start(const StartUrl& start);

// The scheme of an absolute URL text, or none when it does not parse.
std::optional<std::string> url_scheme_of(const std::string& text);
bool is_http_scheme(const std::string& scheme);

}  // namespace orlo
