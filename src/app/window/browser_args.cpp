/*
 * Turns the window configuration and proxy text into the engine's command-line arguments and into
 * the shell's proxy setting. The two parse the same proxy text independently.
 */
#include "app/window/browser_args.hpp"

#include <cstdint>

#include "shell/url/url.hpp"

namespace orlo {

namespace {

// " --proxy-server=scheme://host:port" for http and socks5 proxies; nothing for other schemes.
std::string proxy_argument(const std::string& proxy_url) {
  if (proxy_url.empty()) return {};
  auto url = shell::Url::parse(proxy_url);
  if (!url) return {};
  auto host = url->host();
  if (!host) return {};
  const std::string scheme = url->scheme();
  uint16_t port = 0;
  if (scheme == "http")
    port = url->port().value_or(80);
  else if (scheme == "socks5")
    port = url->port().value_or(1080);
  else
    return {};
  return " --proxy-server=" + scheme + "://" + *host + ":" + std::to_string(port);
}

}  // namespace

std::string browser_arguments(const WindowConfig& window, const std::string& proxy_url) {
  // The base arguments always come first; each optional one is appended with its own leading
  // space.
  std::string args =
      "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
      "--disable-blink-features=AutomationControlled";
  if (window.ignore_certificate_errors) args += " --ignore-certificate-errors";
  if (window.enable_wasm) args += " --enable-features=SharedArrayBuffer --enable-unsafe-webgpu";
  args += proxy_argument(proxy_url);
  return args;
}

// Unlike proxy_argument, this accepts any scheme and returns the parser's href form.
std::optional<std::string> proxy_setting(const std::string& proxy_url) {
  if (proxy_url.empty()) return std::nullopt;
  auto url = shell::Url::parse(proxy_url);
  if (!url) return std::nullopt;
  return url->href();
}

}  // namespace orlo
