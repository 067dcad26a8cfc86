// Opening addresses with the user's default programs and showing files in the file manager.
// Both hand the work to GIO asynchronously: launching a program or activating a file manager
// over D-Bus can take seconds.
#include <gio/gio.h>
#include <sys/stat.h>

#include <string>

#include "shell/gtk/gref.hpp"
#include "shell/gtk/services_gtk.hpp"
#include "shell/log.hpp"

namespace orlo::shell::gtk {

namespace {

// Time limit for the ShowItems call: once it passes, the call fails and on_show_items falls back
// to opening the folder.
constexpr int kShowItemsTimeoutMs = 8000;

// Takes back the URI string allocated by launch_default, so it is freed on success and failure
// alike; a failed launch is only logged.
void on_launched(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::string> uri(static_cast<std::string*>(data));
  GErrorHolder error;
  if (!g_app_info_launch_default_for_uri_finish(result, error.out()))
    log_line("[Orlo] Could not open " + *uri + ": " + (error ? error->message : "unknown error"));
}

// The string pointer travels on unchanged as the callback's data, so on_launched is its only
// owner.
gboolean launch_in_main_context(gpointer data) {
  auto* uri = static_cast<std::string*>(data);
  g_app_info_launch_default_for_uri_async(uri->c_str(), nullptr, nullptr, on_launched, uri);
  return G_SOURCE_REMOVE;
}

// The URI is copied to the heap because the work only runs later from the main context and must
// not depend on the caller's string.
void launch_default(const std::string& uri) {
  g_main_context_invoke(nullptr, launch_in_main_context, new std::string(uri));
}

// Gives an empty string when GLib cannot make a file URI of the path; reveal_in_folder refuses
// that case.
std::string file_uri(const std::string& path) {
  GOwned<gchar> uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  return uri ? uri.get() : "";
}

struct Reveal {
  std::string file_uri;
  std::string folder_uri;
};

void on_show_items(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
  auto reply =
      adopt_gref(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
  if (reply) return;
  // No file manager that selects files: open the folder instead.
  launch_default(reveal->folder_uri);
}

// Owns the Reveal from here on: without a session bus it opens the folder directly, otherwise
// release() passes it on to on_show_items.
void on_bus_for_reveal(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
  auto bus = adopt_gref(g_bus_get_finish(result, nullptr));
  if (!bus) {
    launch_default(reveal->folder_uri);
    return;
  }
  // One file URI in a null-terminated array; the second argument is left empty.
  const gchar* uris[] = {reveal->file_uri.c_str(), nullptr};
  g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems",
                         g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                         kShowItemsTimeoutMs, nullptr, on_show_items, reveal.release());
}

// data is the Reveal released by reveal_in_folder, passed to on_bus_for_reveal unchanged.
gboolean reveal_in_main_context(gpointer data) {
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus_for_reveal, data);
  return G_SOURCE_REMOVE;
}

class GioOpener : public OpenerService {
 public:
  // Any string with a scheme passes ("mailto:x" does, "example.com" does not); ok() means the
  // launch was queued, not that a program opened it.
  Status open_url(const std::string& url) override {
    if (!GOwned<gchar>(g_uri_parse_scheme(url.c_str())))
      return Error("not an address: " + url, ErrorKind::InvalidInput);
    launch_default(url);
    return ok();
  }

  // Checks only that the path is absolute and exists; for "/home/a/b.txt" the fallback folder is
  // "/home/a".
  Status reveal_in_folder(const std::string& path) override {
    if (path.empty() || path.front() != '/')
      return Error("not an absolute path: " + path, ErrorKind::InvalidInput);
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
      return Error("cannot show " + path + ": no such file", ErrorKind::NotFound);
    GOwned<gchar> folder(g_path_get_dirname(path.c_str()));
    auto reveal = std::make_unique<Reveal>(Reveal{file_uri(path), file_uri(folder.get())});
    if (reveal->file_uri.empty()) return Error("cannot show " + path, ErrorKind::InvalidInput);
    g_main_context_invoke(nullptr, reveal_in_main_context, reveal.release());
    return ok();
  }
};

}  // namespace

std::unique_ptr<OpenerService> make_opener_service() { return std::make_unique<GioOpener>(); }

}  // namespace orlo::shell::gtk
