// The main window's last address: "last-url.txt" in the application-data folder, read when the
// main window is built and saved when it is asked to close and when the program exits.
#pragma once

#include <optional>
#include <string>

#include "app/navigation/internal_address.hpp"
#include "shell/app.hpp"

namespace orlo {

inline constexpr const char* kLastUrlFileName = "last-url.txt";

// The stored http(s) address, serialised; none when there is none or it cannot be read.
std::optional<std::string> read_last_url(const shell::App& app);

// The address the window's web view shows, or none when the shell cannot tell.
std::optional<std::string> current_webview_url(const shell::WindowHandle& window);

// Writes the main window's address when it is a page (HTML) of the configured site. Any other
// address (a sign-in provider's form, an image, a blank or local page) leaves the file as it is:
// the next start must open the application, not a page that only made sense in this run.
void save_last_url(shell::App& app, const SiteRule& site);

}  // namespace orlo
