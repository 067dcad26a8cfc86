// The browser-engine argument text and the proxy handed to every web view.
#pragma once

#include <optional>
#include <string>

#include "lib/config.hpp"

namespace orlo {

// The base arguments, then the certificate, WebAssembly and proxy arguments that apply.
std::string browser_arguments(const WindowConfig& window, const std::string& proxy_url);

// The proxy handed to the shell: any absolute URL, serialised; none for an empty or unparsable
// text.
std::optional<std::string> proxy_setting(const std::string& proxy_url);

}  // namespace orlo
