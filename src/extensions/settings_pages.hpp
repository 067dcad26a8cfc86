// Hidden settings pages: for each extension that carries "orlo-settings.html", a hidden web
// view in the main window's profile, asked every 2 seconds what it has to report. An apply
// page applies the carried settings and has the extension restarted; a watched page's
// settings are kept as a snapshot in the notes folder whenever their id changes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "extensions/extension_host.hpp"
#include "extensions/extension_state.hpp"
#include "extensions/settings_candidate.hpp"

namespace orlo {

inline constexpr auto kSettingsPollInterval = std::chrono::seconds(2);
inline constexpr auto kRestartWait = std::chrono::seconds(2);

// The scripts a page is driven by.
inline constexpr const char* kStatusQuestion =
    "window.orloSettings ? [orloSettings.state, orloSettings.version, orloSettings.id].join(' ') "
    ": ''";
inline constexpr const char* kSnapshotQuestion = "window.orloSettings ? orloSettings.snapshot : ''";
inline constexpr const char* kRestartCall = "window.orloSettings && orloSettings.restart(); 0";
inline constexpr const char* kWindowReload =
    "(() => { if (location.protocol === 'about:') return; const again = () => location.reload(); "
    "if (document.readyState === 'complete') again(); else addEventListener('load', again, { "
    "once: true }); })();";

enum class SettingsPageAction : uint8_t {
  None = 0,
  FetchSnapshot = 1,
  ReloadPage = 2,
  ClosePage = 3,
  RestartExtension = 4,
  NoPage = 255,
};

// "orlo-settings.html", with "#apply" for the apply mode.
std::string settings_page_name(PageMode mode);

// The settings-page steps after the extensions are ready: opens a hidden page for every
// candidate and starts the polling. UI thread, as everything below.
void open_settings_pages(const ExtensionHostHandle& host);

void on_settings_page_created(ExtensionState& state, const std::string& folder,
                              const std::string& base_url, bool incognito, PageMode mode,
                              const shell::Result<shell::HiddenWebViewHandle>& created);
// Asks every page for its status.
void poll_settings_pages(const shell::AppHandle& app);
void on_settings_status(const shell::AppHandle& app, size_t index,
                        const shell::Result<std::string>& result);
// What the answer asks for; moves the page's status on. NoPage when the index holds none.
std::pair<SettingsPageAction, shell::HiddenWebViewHandle> judge_settings_status(
    ExtensionState& state, size_t index, const std::string& answer);
void keep_settings_snapshot(ExtensionState& state, size_t index, const std::string& text);
void after_extension_restart(shell::App& app, size_t index);
void reload_settings_page(const SettingsPageRegistry& pages, size_t index);

// A script's JSON answer as text: the string's value, else "".
std::string decode_script_answer(const shell::Result<std::string>& result);
// "orlo", and "orlo-" labels other than pop-ups ("orlo-popup-").
bool is_app_window_label(const std::string& label);

}  // namespace orlo
