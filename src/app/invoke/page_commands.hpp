// The bodies of the small page commands: theme, zoom, navigation, title-bar colour, quit and
// revealing the last download.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/json.hpp"
#include "shell/result.hpp"
#include "shell/types.hpp"
#include "shell/window.hpp"

namespace orlo::shell {
class App;
}

namespace orlo {

// Dark only for exactly "dark"; every other text is light.
shell::Theme theme_for_mode(std::string_view mode);
// Sets the theme on every window of the application; a window that refuses is skipped.
void update_theme_mode(shell::App& app, std::string_view mode);

// percent / 100, clamped to 0.3..2.0.
double zoom_factor(double percent);
shell::Result<shell::Json> set_zoom(shell::Window& window, double percent);

shell::Result<shell::Json> webview_navigate(shell::App& app, const shell::WindowHandle& window,
                                            const std::string& action);
// One native step back or forward in the web view's history; the page's own history call
// when the native step cannot be handed over.
void step_webview_history(shell::Window& window, bool back);
// Sends the window to the main window's configured address (pop-ups stay where they are).
void navigate_home(shell::App& app, shell::Window& window);

// The geometry aspects `quit_app` saves: 31, plus 32 when the main window starts full screen.
uint32_t quit_geometry_flags(const shell::App& app);
shell::Result<shell::Json> quit_app(shell::App& app);

shell::Result<shell::Json> reveal_download(shell::App& app);

}  // namespace orlo
