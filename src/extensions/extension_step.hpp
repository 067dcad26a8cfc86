// Loading the unpacked extensions of the extensions folder into the main window's profile
// before its start address opens, with a 5-second fallback that opens it anyway.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "extensions/extension_host.hpp"
#include "extensions/extension_state.hpp"
#include "lib/config.hpp"

namespace orlo {

inline constexpr auto kExtensionWait = std::chrono::seconds(5);

// The main window's extension step, as its builder runs it after the download step: the
// fallback, an early "--extension-settings=" request from `args`, and `install_extensions`
// handed to the web view. Fails when the step cannot be handed over.
shell::Status start_extension_step(shell::App& app, const OrloConfig& config,
                                   const shell::WindowHandle& window,
                                   const std::optional<std::string>& deferred_url,
                                   const std::vector<std::string>& args);

// Adds every extension folder to the web view's profile; UI thread. The host's window is
// the one whose web view `view` is.
void install_extensions(const ExtensionHostHandle& host, shell::NativeWebView& view);

// The step after the adds: opens the start address, prunes the profile (only with a profile),
// marks the extensions ready, serves an early page request and opens the settings pages.
void open_extension_pages(const ExtensionHostHandle& host, bool with_profile);

// Removes from the profile every extension whose id was not recorded in this run.
shell::Status remove_stale_extensions(const ExtensionState& state, shell::NativeWebView& view,
                                      const shell::Result<std::vector<std::string>>& listed);

// Opens the held-back start address after 5 seconds unless the adds did first.
void extension_wait_thread(shell::App& app, const shell::WindowHandle& window,
                           const std::string& deferred_url, const PageOpened& page_opened);

}  // namespace orlo
