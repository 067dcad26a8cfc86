// The shell's service facilities, as the program uses them. Backends implement them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/lazy_image.hpp"
#include "shell/result.hpp"
#include "shell/types.hpp"

namespace orlo::shell {

class App;

// --- notifications ---
struct NotificationRequest {
  std::string app_name;  // the application the desktop names as its sender
  std::string title;
  std::string body;
  std::optional<std::string> icon;   // an icon name or file that the desktop loads itself
  std::optional<Image> image;        // an image the notification carries
  std::optional<std::string> sound;  // "Default" or none
  // Runs on the UI thread when the user clicks the notification (its default action).
  std::function<void()> on_click;
};

// A notification on screen.
struct ShownNotification {
  uint32_t id = 0;              // the desktop's id for it, for `close`
  bool reports_clicks = false;  // the desktop offers clicks, so `on_click` can run
};

class NotificationService {
 public:
  virtual ~NotificationService() = default;
  // Never blocks the calling thread; `done` runs later on the UI thread with the outcome.
  virtual void show(const NotificationRequest& request,
                    std::function<void(Result<ShownNotification>)> done) = 0;
  // Withdraws a shown notification; one that is gone already is no error. Never blocks; from
  // any thread.
  virtual void close(uint32_t id) = 0;
};

// --- opening addresses and files with the system ---
class OpenerService {
 public:
  virtual ~OpenerService() = default;
  virtual Status open_url(const std::string& url) = 0;
  // Opens the file manager with the file selected (or its folder).
  virtual Status reveal_in_folder(const std::string& path) = 0;
};

// --- global shortcuts ---
struct Shortcut {
  uint32_t modifiers = 0;  // shortcut_modifiers flags
  std::string key;         // normalised key name, e.g. "K", "Space", "F5"
  uint32_t id = 0;         // derived from modifiers and key
  bool operator==(const Shortcut&) const = default;
};
namespace shortcut_modifiers {
inline constexpr uint32_t kShift = 1;
inline constexpr uint32_t kControl = 2;
inline constexpr uint32_t kAlt = 4;
inline constexpr uint32_t kSuper = 8;
}  // namespace shortcut_modifiers

enum class ShortcutState { Pressed, Released };
struct ShortcutEvent {
  Shortcut shortcut;
  ShortcutState state = ShortcutState::Pressed;
  // When the user pressed or released the keys, where the service knows it: a busy event loop
  // may handle a quick press and its release further apart than they happened.
  std::optional<Instant> at;
};

// Parses texts such as "CmdOrCtrl+Shift+K" and "Alt+Space": modifiers, then one key, joined
// by "+"; case-insensitive, blanks around each part ignored.
// Modifiers: CmdOrCtrl, CommandOrControl, Ctrl, Control (Control); Cmd, Command, Super, Meta
// (Super); Alt, Option (Alt); Shift. A modifier may repeat; it counts once.
// Keys (normalised name in brackets): A-Z ("K"), 0-9 ("5"), F1-F24 ("F5"), Space, Enter or
// Return ("Enter"), Tab, Escape or Esc ("Escape"), Backspace, Delete, Insert, Home, End,
// PageUp, PageDown, Up/Down/Left/Right or ArrowUp... ("Up"), and the punctuation names
// Comma, Period, Minus, Equal, Plus, Semicolon, Quote, Backquote, Slash, Backslash,
// BracketLeft, BracketRight (also written as the character itself, "+" excepted).
// Exactly one key is required; anything else is an error with a text.
Result<Shortcut> parse_shortcut(std::string_view text);

using ShortcutHandler = std::function<void(App&, const Shortcut&, const ShortcutEvent&)>;

class ShortcutService {
 public:
  virtual ~ShortcutService() = default;
  virtual Status register_shortcut(const Shortcut& shortcut) = 0;
  virtual Status unregister_shortcut(const Shortcut& shortcut) = 0;
};

// --- menus and tray ---
struct MenuItem {
  std::string id;
  std::string label;
  bool enabled = true;
  std::optional<std::string> accelerator;
};

struct Menu {
  std::vector<MenuItem> items;
};

using MenuEventHandler = std::function<void(App&, const std::string& item_id)>;
using TrayEventHandler = std::function<void(App&, const TrayEvent&)>;

struct TrayDescription {
  std::optional<std::string> id;  // none: the shell assigns one
  std::optional<Menu> menu;
  LazyImage icon;  // none: a tray without an icon
  MenuEventHandler on_menu_event;
  TrayEventHandler on_icon_event;
};

// --- window geometry store ---
class Window;
struct GeometryStoreSettings {
  std::function<bool(const std::string& label)> label_filter;
  uint32_t state_flags = 0;
  std::string file_name = ".window-state.json";
};

class GeometryStore {
 public:
  virtual ~GeometryStore() = default;
  // Saves the chosen aspects of every window the label filter admits.
  virtual Status save(App& app, uint32_t flags) = 0;
  // Saves the chosen aspects of one window, if the label filter admits it (a window that
  // closes before the program ends).
  virtual Status save_window(const std::shared_ptr<Window>& window, uint32_t flags) {
    (void)window;
    (void)flags;
    return Error("this store saves every window at once only");
  }
};

// --- single instance ---
using SecondInstanceHandler =
    std::function<void(App&, const std::vector<std::string>& args, const std::string& cwd)>;

}  // namespace orlo::shell
