// Desktop notifications through the freedesktop notification daemon, called over D-Bus without
// ever waiting on it: a missing or stuck daemon must not freeze the windows.
#include <gio/gio.h>

#include "shell/gtk/services_gtk.hpp"

namespace orlo::shell::gtk {

namespace {

// How long the daemon may take to answer before the notification counts as failed.
constexpr int kNotifyTimeoutMs = 5000;

// The freedesktop sound theme's name for the system's default message sound.
constexpr const char* kDefaultSoundName = "message-new-instant";

struct PendingNotification {
  NotificationRequest request;
  std::function<void(Status)> done;
  GCancellable* cancellable = g_cancellable_new();
  guint timer = 0;
  bool finished = false;

  ~PendingNotification() { g_object_unref(cancellable); }
};

void finish(PendingNotification* pending, Status status) {
  if (pending->finished) return;
  pending->finished = true;
  if (pending->timer) g_source_remove(pending->timer);
  pending->timer = 0;
  if (pending->done) pending->done(std::move(status));
}

GVariant* notify_arguments(const NotificationRequest& request) {
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (request.sound) {
    const std::string& name = *request.sound;
    g_variant_builder_add(
        &hints, "{sv}", "sound-name",
        g_variant_new_string(name == "Default" ? kDefaultSoundName : name.c_str()));
  } else {
    g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
  }
  const char* app_name = g_get_application_name();
  if (!app_name) app_name = g_get_prgname();
  return g_variant_new("(susssasa{sv}i)", app_name ? app_name : "", 0u,
                       request.icon ? request.icon->c_str() : "", request.title.c_str(),
                       request.body.c_str(), nullptr, &hints, -1);
}

struct Call {
  std::shared_ptr<PendingNotification> pending;
};

void on_notify_reply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Call> call(static_cast<Call*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply) {
    g_variant_unref(reply);
    finish(call->pending.get(), ok());
  } else {
    std::string text = error ? error->message : "the notification daemon did not answer";
    if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
      text = "the notification daemon did not answer in time";
    if (error) g_error_free(error);
    finish(call->pending.get(), Error(text));
  }
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Call> call(static_cast<Call*>(data));
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (!bus) {
    std::string text = error ? error->message : "no session bus";
    if (error) g_error_free(error);
    finish(call->pending.get(), Error("cannot reach the session bus: " + text));
    return;
  }
  if (call->pending->finished) {
    g_object_unref(bus);
    return;
  }
  auto* pending = call->pending.get();
  g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "Notify",
                         notify_arguments(pending->request), G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, kNotifyTimeoutMs, pending->cancellable,
                         on_notify_reply, call.release());
  g_object_unref(bus);
}

gboolean on_timeout(gpointer data) {
  auto* call = static_cast<Call*>(data);
  call->pending->timer = 0;
  g_cancellable_cancel(call->pending->cancellable);
  finish(call->pending.get(), Error("the notification daemon did not answer in time"));
  return G_SOURCE_REMOVE;
}

void delete_call(gpointer data) { delete static_cast<Call*>(data); }

// Runs in the default main context (the UI thread), where the replies arrive too.
gboolean start_notification(gpointer data) {
  std::unique_ptr<Call> call(static_cast<Call*>(data));
  auto pending = call->pending;
  // A guard for the whole exchange, the bus connection included.
  pending->timer = g_timeout_add_full(G_PRIORITY_DEFAULT, kNotifyTimeoutMs + 500, on_timeout,
                                      new Call{pending}, delete_call);
  g_bus_get(G_BUS_TYPE_SESSION, pending->cancellable, on_bus, call.release());
  return G_SOURCE_REMOVE;
}

class DbusNotificationService : public NotificationService {
 public:
  void show(const NotificationRequest& request, std::function<void(Status)> done) override {
    auto pending = std::make_shared<PendingNotification>();
    pending->request = request;
    pending->done = std::move(done);
    g_main_context_invoke(nullptr, start_notification, new Call{pending});
  }
};

}  // namespace

std::unique_ptr<NotificationService> make_notification_service() {
  return std::make_unique<DbusNotificationService>();
}

}  // namespace orlo::shell::gtk
