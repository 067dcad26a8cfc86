// Global shortcuts on X11. keybinder grabs the key combination on the root window (with the
// lock-key variants); presses and releases are then read from the root window's event stream,
// which the grab directs to this program. keybinder's own press callback is not used: it misses
// combinations with Shift and a letter, whose Shift it counts as consumed by the letter.
#include <map>
#include <set>

#include "shell/gtk/gref.hpp"
#include "shell/gtk/services_gtk.hpp"
#include "shell/server_clock.hpp"

// Xlib comes last: it defines macros (Status among them) that clash with the layer's names.
#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <keybinder.h>
#undef Status

namespace orlo::shell::gtk {

namespace {

struct KeyvalName {
  const char* key;
  const char* keyval;
};

// Normalised key names (see parse_shortcut) whose GDK key name differs.
constexpr KeyvalName kKeyvalNames[] = {
    {"Space", "space"},
    {"Enter", "Return"},
    {"Backspace", "BackSpace"},
    {"PageUp", "Page_Up"},
    {"PageDown", "Page_Down"},
    {"Comma", "comma"},
    {"Period", "period"},
    {"Minus", "minus"},
    {"Equal", "equal"},
    {"Plus", "plus"},
    {"Semicolon", "semicolon"},
    {"Quote", "apostrophe"},
    {"Backquote", "grave"},
    {"Slash", "slash"},
    {"Backslash", "backslash"},
    {"BracketLeft", "bracketleft"},
    {"BracketRight", "bracketright"},
};

std::string keyval_name(const std::string& key) {
  for (const auto& k : kKeyvalNames)
    if (key == k.key) return k.keyval;
  if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') return std::string(1, key[0] - 'A' + 'a');
  return key;  // digits, F1-F24, Tab, Escape, Delete, Insert, Home, End, Up, Down, Left, Right
}

std::string keystring(const Shortcut& shortcut) {
  using namespace shortcut_modifiers;
  std::string out;
  if (shortcut.modifiers & kControl) out += "<Ctrl>";
  if (shortcut.modifiers & kShift) out += "<Shift>";
  if (shortcut.modifiers & kAlt) out += "<Alt>";
  if (shortcut.modifiers & kSuper) out += "<Super>";
  return out + keyval_name(shortcut.key);
}

class KeybinderShortcuts;

struct Binding {
  KeybinderShortcuts* service;
  Shortcut shortcut;
  std::string keystring;
  std::set<guint> keycodes;
  bool pressed = false;
};

class KeybinderShortcuts : public ShortcutService {
 public:
  KeybinderShortcuts(App& app, ShortcutHandler handler) : app_(app), handler_(std::move(handler)) {
    root_ = gdk_get_default_root_window();
    gdk_window_add_filter(root_, on_root_event, this);
  }

  // The hand-overs below reach `this` from the UI thread: the wait for them never gives up
  // on work that has begun, and work called off never runs, so none outlives the service.
  ~KeybinderShortcuts() override {
    (void)app_.run_on_ui_thread<Status>([this] {
      for (auto& [id, binding] : bindings_)
        keybinder_unbind(binding->keystring.c_str(), on_pressed);
      bindings_.clear();
      gdk_window_remove_filter(root_, on_root_event, this);
      return ok();
    });
  }

  Status register_shortcut(const Shortcut& shortcut) override {
    return app_.run_on_ui_thread<Status>([this, shortcut] { return bind(shortcut); });
  }

  Status unregister_shortcut(const Shortcut& shortcut) override {
    return app_.run_on_ui_thread<Status>([this, shortcut]() -> Status {
      auto it = bindings_.find(shortcut.id);
      if (it == bindings_.end())
        return Error("the shortcut " + keystring(shortcut) + " is not registered",
                     ErrorKind::NotFound);
      keybinder_unbind(it->second->keystring.c_str(), on_pressed);
      bindings_.erase(it);
      return ok();
    });
  }

 private:
  Status bind(const Shortcut& shortcut) {
    if (bindings_.count(shortcut.id))
      return Error("the shortcut " + keystring(shortcut) + " is already registered",
                   ErrorKind::AlreadyExists);
    auto binding =
        std::make_unique<Binding>(Binding{this, shortcut, keystring(shortcut), {}, false});
    const guint keyval = gdk_keyval_from_name(keyval_name(shortcut.key).c_str());
    if (keyval == GDK_KEY_VoidSymbol || keyval == 0)
      return Error("the key " + shortcut.key + " has no X11 key symbol", ErrorKind::InvalidInput);
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                          keyval, &keys, &count)) {
      GOwned<GdkKeymapKey> owned(keys);  // the array is the caller's to free
      for (gint i = 0; i < count; ++i) binding->keycodes.insert(keys[i].keycode);
    }
    if (binding->keycodes.empty())
      return Error("the key " + shortcut.key + " is not on this keyboard", ErrorKind::NotFound);
    if (!keybinder_bind_full(binding->keystring.c_str(), on_pressed, binding.get(), nullptr))
      return Error("could not grab " + binding->keystring + ": another program holds it");
    bindings_[shortcut.id] = std::move(binding);
    return ok();
  }

  // Each event counts from when the X server saw the keys, so that a loop held up between two
  // quick presses cannot set them further apart than the user did.
  void deliver(Binding& binding, ShortcutState state, Time server_time) {
    binding.pressed = state == ShortcutState::Pressed;
    const Instant at = clock_.place(static_cast<uint32_t>(server_time), app_.now());
    if (handler_) handler_(app_, binding.shortcut, ShortcutEvent{binding.shortcut, state, at});
  }

  static void on_pressed(const char*, void*) {}

  static unsigned x11_modifiers(uint32_t modifiers) {
    using namespace shortcut_modifiers;
    unsigned mask = 0;
    if (modifiers & kShift) mask |= ShiftMask;
    if (modifiers & kControl) mask |= ControlMask;
    if (modifiers & kAlt) mask |= Mod1Mask;
    if (modifiers & kSuper) mask |= Mod4Mask;
    return mask;
  }

  static GdkFilterReturn on_root_event(GdkXEvent* native, GdkEvent*, gpointer data) {
    auto* event = static_cast<XEvent*>(native);
    if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
    auto* self = static_cast<KeybinderShortcuts*>(data);
    const unsigned held = event->xkey.state & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
    for (auto& [id, binding] : self->bindings_) {
      if (!binding->keycodes.count(event->xkey.keycode)) continue;
      if (event->type == KeyPress && held == x11_modifiers(binding->shortcut.modifiers)) {
        // A key held down repeats its press; the shortcut was pressed once.
        if (!binding->pressed) self->deliver(*binding, ShortcutState::Pressed, event->xkey.time);
        break;
      }
      // The grab holds from the press to the key's release, whatever the modifiers do meanwhile.
      if (event->type == KeyRelease && binding->pressed) {
        self->deliver(*binding, ShortcutState::Released, event->xkey.time);
        break;
      }
    }
    return GDK_FILTER_CONTINUE;
  }

  App& app_;
  ShortcutHandler handler_;
  GdkWindow* root_ = nullptr;
  std::map<uint32_t, std::unique_ptr<Binding>> bindings_;
  ServerClock clock_;
};

}  // namespace

Result<std::unique_ptr<ShortcutService>> make_shortcut_service(App& app, ShortcutHandler handler) {
  using Made = Result<std::unique_ptr<ShortcutService>>;
  return app.run_on_ui_thread<Made>([self = app.handle(), handler]() -> Made {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display))
      return Error("global shortcuts need an X11 display");
    static bool initialised = false;
    if (!initialised) {
      keybinder_init();
      initialised = true;
    }
    return std::unique_ptr<ShortcutService>(new KeybinderShortcuts(*self, handler));
  });
}

}  // namespace orlo::shell::gtk
