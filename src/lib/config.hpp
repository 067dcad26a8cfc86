// The configuration records: the application configuration ("orlo.json") with its windows, and
// the shell configuration. Plain values, read once at start and never changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/json.hpp"
#include "shell/result.hpp"

namespace orlo {

// One value per operating system; this program runs on Linux and reads only `linux`.
template <class T>
struct PlatformSpecific {
  T macos{};
  T linux{};
  T windows{};
  bool operator==(const PlatformSpecific&) const = default;
};

// One configured window; 32 fields in declaration order.
struct WindowConfig {
  std::string url;
  bool hide_title_bar = false;
  bool transparent_title_bar = false;
  bool hide_window_decorations = false;
  bool fullscreen = false;
  bool maximize = false;
  double width = 0;
  double height = 0;
  bool resizable = false;
  std::string url_type;
  bool always_on_top = false;
  bool dark_mode = false;
  bool disabled_web_shortcuts = false;
  std::string activation_shortcut;
  bool hide_on_close = false;
  bool incognito = false;
  bool restore_last_url = true;
  bool password_autosave = false;
  std::optional<std::string> title;
  bool enable_wasm = false;
  bool new_window = false;
  bool start_to_tray = false;
  bool force_internal_navigation = false;
  std::string internal_url_regex;
  bool enable_find = false;
  bool navigation_buttons = false;
  bool hide_dock_icon = false;
  bool site_styles = true;
  uint32_t zoom = 100;
  double min_width = 0;
  double min_height = 0;
  bool ignore_certificate_errors = false;
  bool operator==(const WindowConfig&) const = default;
};

struct OrloConfig {
  std::vector<WindowConfig> windows;
  PlatformSpecific<std::string> user_agent;
  PlatformSpecific<bool> system_tray;
  std::string system_tray_path;
  std::string proxy_url;
  std::string download_dir;
  bool basic_auth = false;
  bool multi_instance = false;
  bool multi_window = false;
  bool launch_at_login = false;
  std::vector<std::string> content_blocking;
  // Keyless fields: the document's reader never sets them.
  std::optional<std::string> extra_script;
  std::optional<std::string> extensions_dir;
  bool identity_override = false;
  bool operator==(const OrloConfig&) const = default;
};

// The shell configuration document, as the program reads it.
struct ShellConfig {
  std::optional<std::string> product_name;  // "productName"
  std::optional<std::string> main_binary_name;
  std::optional<std::string> version;
  std::string identifier;
  bool global_api = false;
  std::optional<std::string> csp;
  std::string frontend_dist;
  std::vector<std::string> bundle_icons;
  bool operator==(const ShellConfig&) const = default;
};

// Reads the application configuration. Only white space may follow the document.
shell::Result<OrloConfig> parse_orlo_config(std::string_view text);
// Reads the shell configuration.
shell::Result<ShellConfig> parse_framework_config(std::string_view text);
// restore_last_url, url_type exactly "web" and not incognito.
bool restores_last_url(const WindowConfig& window);
// The JSON form of a window (members in ascending byte order, floats with a fraction).
shell::Result<shell::Json> serialize_window_config(const WindowConfig& window);
// Compact JSON text of a value, floats always written with a fraction (1200 as 1200.0).
std::string write_json_text(const shell::Json& value);

}  // namespace orlo
