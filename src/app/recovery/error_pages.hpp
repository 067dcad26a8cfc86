// The pages the program shows in a web view in place of a page that cannot be shown: one for a
// load that failed (no network, the site down), one for a page whose renderer kept crashing.
// Both name the product and the address, offer to load the address again (a button or link,
// Ctrl+R and F5), and come in the languages of the tray menu.
#pragma once

#include <string>

#include "shell/types.hpp"
#include "shell/window.hpp"
#include "util/text_language.hpp"

namespace orlo {

struct ErrorPageSettings {
  std::string product;
  TextLanguage language = TextLanguage::English;
};

std::string load_error_page(const ErrorPageSettings& settings, const shell::LoadFailure& failure);
std::string stopped_page(const ErrorPageSettings& settings, const std::string& address);

// Native step: every failed load of the view's main frame is logged and shows the load error
// page in its place.
void show_load_errors(shell::NativeWebView& webview, ErrorPageSettings settings);

}  // namespace orlo
