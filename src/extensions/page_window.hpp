// An extension's own page (its pop-up or options page) in the one "extension-settings"
// window, on request of the launch argument, of a second start or of the extension itself.
#pragma once

#include <functional>
#include <string>

#include "shell/app.hpp"

namespace orlo {

inline constexpr const char* kExtensionPageLabel = "extension-settings";

// Before the extensions are ready the request is held (the latest one wins); afterwards the
// page opens on a runtime task, so the caller never waits for the window.
void show_extension_page(shell::App& app, const std::string& folder);

// The options page of the extension with that id (its `runtime.openOptionsPage`). Fails when
// the extension was not added in this run or has no options page.
shell::Status show_options_page(shell::App& app, const std::string& extension_id);

// Opens the address in the window on a runtime task; `done` (optional) runs on the UI thread
// with the outcome. The task holds the application only while it runs.
void open_extension_page_window(shell::App& app, const std::string& address,
                                const std::string& name,
                                std::function<void(shell::Status)> done = {});

// Opens or reuses the window, shows the page and brings the window to the front at 440 x 640.
// Failures are logged and returned.
shell::Status settings_window_thread(const shell::AppHandle& app, const std::string& address,
                                     const std::string& name);

}  // namespace orlo
