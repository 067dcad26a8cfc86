// Notification-area icons through libayatana-appindicator (StatusNotifierItem over D-Bus; the
// library itself falls back to an XEmbed icon when no host watches). The indicator reads its
// icon from a file, so each RGBA image is written as a PNG into a private temporary folder.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <map>
#include <optional>

#include "shell/gtk/services_gtk.hpp"
#include "shell/log.hpp"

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

Result<std::string> write_png(const Image& image, const std::string& folder,
                              const std::string& name) {
  if (image.width == 0 || image.height == 0 ||
      image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4)
    return Error("the tray image is empty or its size does not match its pixels",
                 ErrorKind::InvalidInput);
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
      image.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
      static_cast<int>(image.height), static_cast<int>(image.width) * 4, nullptr, nullptr);
  const std::string path = folder + "/" + name + ".png";
  GError* error = nullptr;
  const gboolean saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", &error, nullptr);
  g_object_unref(pixbuf);
  if (!saved) {
    std::string text = error ? error->message : "cannot write the tray image";
    if (error) g_error_free(error);
    return Error(text, ErrorKind::Io);
  }
  return path;
}

struct Tray {
  AppIndicator* indicator = nullptr;
  GtkWidget* menu = nullptr;
  std::string icon_folder;
  std::string icon_file;
  // Until the indicator exists: what it is built from, and the idle source that builds it.
  std::optional<TrayDescription> pending;
  guint realize_source = 0;
};

class AyatanaTrayHost : public TrayHost {
 public:
  ~AyatanaTrayHost() override {
    while (!trays_.empty()) remove_tray(trays_.begin()->first);
  }

  // The tray is registered at once; the indicator itself (a session-bus connection, the icon
  // encoded as a PNG) is made when the loop is otherwise idle, so that it never holds up the
  // first page. A tray removed before then never reaches the notification area.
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

    Tray tray;
    if (description.icon) {
      const Image& image = *description.icon;
      if (image.width == 0 || image.height == 0 ||
          image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4)
        return Error("the tray image is empty or its size does not match its pixels",
                     ErrorKind::InvalidInput);
      gchar* folder = g_dir_make_tmp("orlo-tray-XXXXXX", nullptr);  // 0700
      if (!folder) return Error("cannot create a folder for the tray image", ErrorKind::Io);
      tray.icon_folder = folder;
      g_free(folder);
    }
    tray.pending = description;
    tray.realize_source =
        g_idle_add_full(G_PRIORITY_LOW, realize_later, new Realize{this, &app, id}, free_realize);
    trays_[id] = std::move(tray);
    return id;
  }

  bool remove_tray(const std::string& id) override {
    auto it = trays_.find(id);
    if (it == trays_.end()) return false;
    Tray tray = std::move(it->second);
    trays_.erase(it);
    if (tray.realize_source) g_source_remove(tray.realize_source);
    if (tray.indicator) {
      app_indicator_set_status(tray.indicator, APP_INDICATOR_STATUS_PASSIVE);
      g_object_unref(tray.indicator);
    }
    if (tray.menu) {
      gtk_widget_destroy(tray.menu);
      g_object_unref(tray.menu);
    }
    if (!tray.icon_file.empty()) g_unlink(tray.icon_file.c_str());
    if (!tray.icon_folder.empty()) g_rmdir(tray.icon_folder.c_str());
    return true;
  }

 private:
  struct Realize {
    AyatanaTrayHost* host;
    App* app;
    std::string id;
  };

  static gboolean realize_later(gpointer data) {
    auto* realize = static_cast<Realize*>(data);
    auto it = realize->host->trays_.find(realize->id);
    if (it != realize->host->trays_.end()) {
      it->second.realize_source = 0;
      realize_tray(*realize->app, realize->id, it->second);
    }
    return G_SOURCE_REMOVE;
  }

  static void free_realize(gpointer data) { delete static_cast<Realize*>(data); }

  static void realize_tray(App& app, const std::string& id, Tray& tray) {
    const TrayDescription description = std::move(*tray.pending);
    tray.pending.reset();
    if (description.icon) {
      auto written = write_png(*description.icon, tray.icon_folder, "icon");
      if (written)
        tray.icon_file = *written;
      else
        log_line("[Orlo] The tray icon cannot be written; the tray shows without it: " +
                 written.error().text);
    }

    tray.indicator = app_indicator_new(indicator_id(app, id).c_str(), "",
                                       APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    const std::string& title = app.context().config.product_name
                                   ? *app.context().config.product_name
                                   : app.context().package.name;
    if (!title.empty()) app_indicator_set_title(tray.indicator, title.c_str());
    if (!tray.icon_file.empty()) {
      app_indicator_set_icon_theme_path(tray.indicator, tray.icon_folder.c_str());
      app_indicator_set_icon_full(tray.indicator, "icon", title.c_str());
    }

    // The indicator shows only with a menu; a tray without items gets an empty one.
    tray.menu = gtk_menu_new();
    g_object_ref_sink(tray.menu);
    if (description.menu) {
      for (const auto& item : description.menu->items) {
        GtkWidget* widget = gtk_menu_item_new_with_label(item.label.c_str());
        gtk_widget_set_sensitive(widget, item.enabled);
        g_signal_connect_data(widget, "activate", G_CALLBACK(on_item_activated),
                              new MenuAction{&app, description.on_menu_event, item.id}, free_action,
                              GConnectFlags(0));
        gtk_menu_shell_append(GTK_MENU_SHELL(tray.menu), widget);
      }
    }
    gtk_widget_show_all(tray.menu);
    app_indicator_set_menu(tray.indicator, GTK_MENU(tray.menu));
    app_indicator_set_status(tray.indicator, APP_INDICATOR_STATUS_ACTIVE);
  }

  std::map<std::string, Tray> trays_;
  int next_ = 1;
};

}  // namespace

std::unique_ptr<TrayHost> make_tray_host() { return std::make_unique<AyatanaTrayHost>(); }

}  // namespace orlo::shell::gtk
