// An extension's own page (its pop-up or options page) in the one "extension-settings"
// window, on request of the launch argument or of a second start.
#pragma once

#include <functional>
#include <string>

#include "shell/app.hpp"

namespace orlo {

inline constexpr const char* kExtensionPageLabel = "extension-settings";

// Before the extensions are ready the request is held (the latest one wins); afterwards the
// page opens on a thread of its own, so the caller never waits for the window.
void show_extension_page(shell::App& app, const std::string& folder);

// Opens or reuses the window, shows the page and brings the window to the front at 440 x 640.
void settings_window_thread(const shell::AppHandle& app, const std::string& address,
                            const std::string& name);

// How that thread is started: a detached std::thread. Tests put a starter of their own here;
// an empty function restores the default.
using ExtensionThreadStarter = std::function<void(std::function<void()>)>;
void set_extension_thread_starter(ExtensionThreadStarter starter);

}  // namespace orlo
