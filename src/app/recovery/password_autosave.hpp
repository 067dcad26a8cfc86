// The web view's password autosave, set on every web view (also when off).
#pragma once

#include "shell/window.hpp"

namespace orlo {

// Native step: `password_autosave` and not `incognito`. A failure is logged.
void configure_password_autosave(bool enabled, shell::NativeWebView& webview);

}  // namespace orlo
