// Notification-area icons through libayatana-appindicator (StatusNotifierItem over D-Bus; the
// library itself falls back to an XEmbed icon when no host watches). The indicator reads its
// icon from a file (tray_icon_file.hpp); a file not yet in the cache is written off the UI
// thread and the indicator appears once it is there. The library is loaded off the UI thread
// when the first tray is built; trays asked for until then wait for it.
//
// The library watches for the tray host's name and connects to the session bus at the same time;
// when the name's answer comes first (a busy machine), it never registers the item and no tray
// host ever shows it. So an item that no tray host has taken a while after it was made, while a
// tray host is there, is made again.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "shell/gtk/gref.hpp"
#include "shell/gtk/services/indicator_library.hpp"
#include "shell/gtk/services/tray_icon_file.hpp"
#include "shell/gtk/services_gtk.hpp"
#include "shell/gtk/x11_window.hpp"
#include "shell/log.hpp"
#include "shell/paths.hpp"

namespace orlo::shell::gtk {

namespace {

struct MenuAction {
  App* app;
  MenuEventHandler handler;
  std::string item_id;
};

void on_item_activated(GtkMenuItem*, gpointer data) {
  auto* action = static_cast<MenuAction*>(data);
  if (action->handler) action->handler(*action->app, action->item_id);
}

void free_action(gpointer data, GClosure*) { delete static_cast<MenuAction*>(data); }

// D-Bus ids allow letters, digits, '-', '_' and '.'.
std::string indicator_id(const App& app, const std::string& tray_id) {
  std::string base = app.context().config.identifier;
  if (base.empty() && g_get_prgname()) base = g_get_prgname();
  std::string out = base + "-" + tray_id;
  for (auto& c : out)
    if (!g_ascii_isalnum(c) && c != '-' && c != '_' && c != '.') c = '_';
  return out;
}

// Runs `work` on a short thread of its own, then `then` on the UI thread. An error when no
// thread can be started; neither runs then.
Status on_short_thread(const char* name, std::function<void()> work, std::function<void()> then) {
  struct Job {
    std::function<void()> work;
    std::function<void()> then;
  };
  auto* job = new Job{std::move(work), std::move(then)};
  GErrorHolder error;
  GThread* thread = g_thread_try_new(
      name,
      [](gpointer data) -> gpointer {
        static_cast<Job*>(data)->work();
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer done) -> gboolean {
              static_cast<Job*>(done)->then();
              return G_SOURCE_REMOVE;
            },
            data, [](gpointer done) { delete static_cast<Job*>(done); });
        return nullptr;
      },
      job, error.out());
  if (!thread) {
    delete job;
    return Error(error ? error->message : "no thread");
  }
  g_thread_unref(thread);  // it ends by itself
  return ok();
}

constexpr const char* kTrayHostName = "org.kde.StatusNotifierWatcher";
// How long a made item may wait for the tray host before it is made again (doubling each time),
// and how often at most.
constexpr guint kTakeSeconds = 3;
constexpr int kMostRemakes = 3;

struct Tray {
  App* app;
  GRef<AppIndicator> indicator;
  GRef<GtkWidget> menu;
  // Until the indicator exists: what it is made from, and the idle source that makes it.
  std::optional<TrayDescription> pending;
  guint realize_source = 0;
  std::optional<TrayIconFile> icon;  // once the image's file is there
  uint64_t serial = 0;               // tells a later tray of the same id from this one
  // Once the indicator exists: what it was made from, to make it again; the timer that checks
  // that a tray host took it, and how often it was made again.
  std::optional<TrayDescription> shown;
  guint check_source = 0;
  int remakes = 0;
};

bool taken_by_a_tray_host(const Tray& tray) {
  if (!tray.indicator) return false;
  gboolean connected = FALSE;
  g_object_get(tray.indicator.get(), "connected", &connected, nullptr);
  return connected;
}

class AyatanaTrayHost : public TrayHost {
 public:
  ~AyatanaTrayHost() override {
    while (!trays_.empty()) remove_tray(trays_.begin()->first);
  }

  // The tray is registered at once; the indicator itself (a session-bus connection, the icon
  // encoded and written) is made on the loop's next turn, after set-up, so that it never holds up
  // the first page, or, the first time, once the library is loaded. A tray removed before then
  // never reaches the notification area.
  Result<std::string> build_tray(App& app, const TrayDescription& description) override {
    std::string id;
    if (description.id) {
      id = *description.id;
      if (trays_.count(id))
        return Error("a tray with the id \"" + id + "\" exists already", ErrorKind::AlreadyExists);
    } else {
      do id = "tray-" + std::to_string(next_++);
      while (trays_.count(id));
    }
    Tray tray{.app = &app, .serial = ++serials_};
    switch (library_) {
      case Library::Unavailable:
        break;  // registered, never shown
      case Library::Ready:
        tray.pending = description;
        tray.realize_source =
            g_idle_add_full(G_PRIORITY_DEFAULT, realize_later, new Realize{this, id}, free_realize);
        break;
      case Library::NotLoaded:
        load_library();
        [[fallthrough]];
      case Library::Loading:
        tray.pending = description;
        break;
    }
    trays_[id] = std::move(tray);
    return id;
  }

  bool remove_tray(const std::string& id) override {
    auto it = trays_.find(id);
    if (it == trays_.end()) return false;
    Tray tray = std::move(it->second);
    trays_.erase(it);
    if (tray.realize_source) g_source_remove(tray.realize_source);
    drop_indicator(tray);
    return true;
  }

  bool icon_shown() const override {
    if (trays_.empty() || library_ == Library::Unavailable) return false;
    for (const auto& [id, tray] : trays_)
      if (taken_by_a_tray_host(tray)) return true;
    // Without a watcher the indicator falls back to an XEmbed icon, shown where such a tray
    // runs.
    return x11_system_tray_present();
  }

  void set_label(const std::string& label) override {
    label_ = label;
    for (const auto& [id, tray] : trays_)
      if (tray.indicator)
        indicator_->set_label(tray.indicator.get(), label_.c_str(), label_.c_str());
  }

 private:
  enum class Library { NotLoaded, Loading, Ready, Unavailable };

  struct Realize {
    AyatanaTrayHost* host;
    std::string id;
  };

  static gboolean realize_later(gpointer data) {
    auto* realize = static_cast<Realize*>(data);
    auto it = realize->host->trays_.find(realize->id);
    if (it != realize->host->trays_.end()) {
      it->second.realize_source = 0;
      realize->host->realize(realize->id, it->second);
    }
    return G_SOURCE_REMOVE;
  }

  static void free_realize(gpointer data) { delete static_cast<Realize*>(data); }

  // A tray as it was when a check began: the check ends quietly when it has gone since.
  struct Check {
    std::weak_ptr<AyatanaTrayHost*> host;
    std::string id;
    uint64_t serial;
  };

  Tray* tray_of(const Check& check) {
    auto it = trays_.find(check.id);
    return it != trays_.end() && it->second.serial == check.serial ? &it->second : nullptr;
  }

  void drop_indicator(Tray& tray) {
    if (tray.check_source) g_source_remove(std::exchange(tray.check_source, 0));
    if (!tray.indicator) return;
    indicator_->set_status(tray.indicator.get(), APP_INDICATOR_STATUS_PASSIVE);
    tray.indicator = nullptr;  // the indicator goes before the menu it shows
    gtk_widget_destroy(tray.menu.get());
    tray.menu = nullptr;
  }

  void check_taken_later(const std::string& id, Tray& tray) {
    if (tray.remakes >= kMostRemakes) return;
    tray.check_source = g_timeout_add_seconds_full(
        G_PRIORITY_DEFAULT, kTakeSeconds << tray.remakes, on_check_due,
        new Check{self_, id, tray.serial}, [](gpointer data) { delete static_cast<Check*>(data); });
  }

  // Not taken yet: whether a tray host is there at all is asked of the bus (without one the
  // library shows its own fallback icon, and registers by itself when a host comes).
  static gboolean on_check_due(gpointer data) {
    const auto& check = *static_cast<Check*>(data);
    auto live = check.host.lock();
    Tray* tray = live ? (*live)->tray_of(check) : nullptr;
    if (!tray) return G_SOURCE_REMOVE;
    tray->check_source = 0;
    AyatanaTrayHost& host = **live;
    if (taken_by_a_tray_host(*tray) || !host.bus_) return G_SOURCE_REMOVE;
    g_dbus_connection_call(host.bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "NameHasOwner",
                           g_variant_new("(s)", kTrayHostName), G_VARIANT_TYPE("(b)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_host_answer, new Check(check));
    return G_SOURCE_REMOVE;
  }

  static void on_host_answer(GObject* bus, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Check> check(static_cast<Check*>(data));
    GRef<GVariant> answer =
        adopt_gref(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr));
    gboolean host_there = FALSE;
    if (answer) g_variant_get(answer.get(), "(b)", &host_there);
    auto live = check->host.lock();
    Tray* tray = live ? (*live)->tray_of(*check) : nullptr;
    if (!tray || !host_there || taken_by_a_tray_host(*tray) || !tray->shown) return;
    (*live)->remake(check->id, *tray);
  }

  void remake(const std::string& id, Tray& tray) {
    log_line("[shell] no tray host took the tray item; it is made again");
    drop_indicator(tray);
    ++tray.remakes;
    tray.pending = std::move(tray.shown);
    tray.shown.reset();
    realize(id, tray);
  }

  // Opening the library takes a while (it and its dependencies are mapped and relocated), so a
  // short thread does it; the answer comes back on the UI thread, to this host if it still exists.
  // The session bus is connected there too: the host's own checks use it, and the indicators,
  // made once it is, find it ready.
  void load_library() {
    library_ = Library::Loading;
    struct Loaded {
      const Result<IndicatorLibrary>* library = nullptr;
      GRef<GDBusConnection> bus;
    };
    auto loaded = std::make_shared<Loaded>();
    std::weak_ptr<AyatanaTrayHost*> host = self_;
    auto started = on_short_thread(
        "tray-library",
        [loaded] {
          loaded->library = &indicator_library();
          loaded->bus = adopt_gref(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
        },
        [host, loaded] {
          if (auto live = host.lock()) {
            (*live)->bus_ = std::move(loaded->bus);
            (*live)->on_library(*loaded->library);
          }
        });
    if (!started)
      on_library(Error("cannot start loading the tray library: " + started.error().text));
  }

  void on_library(const Result<IndicatorLibrary>& library) {
    if (!library) {
      // The program runs on without a tray icon: the trays stay registered, never shown.
      library_ = Library::Unavailable;
      log_line("[shell] no tray icon: " + library.error().text);
      for (auto& [id, tray] : trays_) tray.pending.reset();
      return;
    }
    library_ = Library::Ready;
    indicator_ = &*library;
    for (auto& [id, tray] : trays_)
      if (tray.pending) realize(id, tray);
  }

  // Finds the tray's icon file, or starts writing it and answers false: the tray is made once
  // the file is there.
  bool icon_ready(const std::string& id, Tray& tray, const std::string& indicator) {
    if (!tray.pending->icon || tray.icon) return true;
    auto file = tray_icon_file(*tray.app, indicator, *tray.pending->icon);
    if (!file) {
      icon_failed(tray, file.error());
      return true;
    }
    if (g_file_test(file->path().c_str(), G_FILE_TEST_IS_REGULAR)) {
      tray.icon = *file;
      return true;
    }
    auto written = std::make_shared<Status>(ok());
    std::weak_ptr<AyatanaTrayHost*> host = self_;
    auto started = on_short_thread(
        "tray-icon",
        [written, file = *file, image = tray.pending->icon] {
          *written = write_tray_icon_file(file, *image);
        },
        [host, id, serial = tray.serial, file = *file, written] {
          if (auto live = host.lock()) (*live)->icon_written(id, serial, file, *written);
        });
    if (started) return false;
    icon_failed(tray, Error("cannot start writing it: " + started.error().text));
    return true;
  }

  // Without its image file the tray still shows and its menu still works.
  static void icon_failed(Tray& tray, const Error& error) {
    log_line("[shell] the tray image could not be written: " + error.text);
    tray.pending->icon.reset();
  }

  void icon_written(const std::string& id, uint64_t serial, const TrayIconFile& file,
                    const Status& written) {
    auto it = trays_.find(id);
    if (it == trays_.end() || it->second.serial != serial || !it->second.pending)
      return;  // removed meanwhile
    if (written)
      it->second.icon = file;
    else
      icon_failed(it->second, written.error());
    realize(id, it->second);
  }

  void realize(const std::string& id, Tray& tray) {
    App& app = *tray.app;
    const std::string indicator = indicator_id(app, id);
    if (!icon_ready(id, tray, indicator)) return;
    tray.shown = std::move(tray.pending);
    tray.pending.reset();
    const TrayDescription& description = *tray.shown;
    const std::optional<TrayIconFile>& icon = tray.icon;

    // An indicator made again takes an id (and so an object path) of its own: the one before is
    // never freed by the library in that state, and keeps its path.
    const std::string made =
        tray.remakes ? indicator + "-" + std::to_string(tray.remakes) : indicator;
    tray.indicator = adopt_gref(
        indicator_->indicator_new(made.c_str(), "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS));
    const std::string& title = app.context().config.product_name
                                   ? *app.context().config.product_name
                                   : app.context().package.name;
    if (!title.empty()) indicator_->set_title(tray.indicator.get(), title.c_str());
    if (icon) {
      indicator_->set_icon_theme_path(tray.indicator.get(), icon->folder.c_str());
      indicator_->set_icon_full(tray.indicator.get(), icon->name.c_str(), title.c_str());
    }

    // The indicator shows only with a menu; a tray without items gets an empty one.
    tray.menu = adopt_gref(GTK_WIDGET(g_object_ref_sink(gtk_menu_new())));
    if (description.menu) {
      for (const auto& item : description.menu->items) {
        GtkWidget* widget = gtk_menu_item_new_with_label(item.label.c_str());
        gtk_widget_set_sensitive(widget, item.enabled);
        g_signal_connect_data(widget, "activate", G_CALLBACK(on_item_activated),
                              new MenuAction{&app, description.on_menu_event, item.id}, free_action,
                              GConnectFlags(0));
        gtk_menu_shell_append(GTK_MENU_SHELL(tray.menu.get()), widget);
      }
    }
    gtk_widget_show_all(tray.menu.get());
    indicator_->set_menu(tray.indicator.get(), GTK_MENU(tray.menu.get()));
    indicator_->set_label(tray.indicator.get(), label_.c_str(), label_.c_str());
    indicator_->set_status(tray.indicator.get(), APP_INDICATOR_STATUS_ACTIVE);
    // One line when a tray host takes the item, so that a log tells whether it ever did.
    g_signal_connect(tray.indicator.get(), "notify::connected", G_CALLBACK(on_connected), nullptr);
    check_taken_later(id, tray);
  }

  static void on_connected(GObject* indicator, GParamSpec*, gpointer) {
    gboolean connected = FALSE;
    g_object_get(indicator, "connected", &connected, nullptr);
    log_line(connected ? "[shell] the tray host took the tray item"
                       : "[shell] the tray host let the tray item go");
  }

  std::map<std::string, Tray> trays_;
  std::string label_;  // shown beside every icon, also on trays built later
  int next_ = 1;
  uint64_t serials_ = 0;
  Library library_ = Library::NotLoaded;
  const IndicatorLibrary* indicator_ = nullptr;  // once Ready; the library is never unloaded
  GRef<GDBusConnection> bus_;                    // once Ready, unless the bus is out of reach
  // What a load that ends after this host is gone finds expired.
  std::shared_ptr<AyatanaTrayHost*> self_ = std::make_shared<AyatanaTrayHost*>(this);
};

}  // namespace

std::unique_ptr<TrayHost> make_tray_host() { return std::make_unique<AyatanaTrayHost>(); }

}  // namespace orlo::shell::gtk
