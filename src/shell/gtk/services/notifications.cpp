// Desktop notifications through the freedesktop notification daemon, called over D-Bus without
// ever waiting on it: a missing or stuck daemon must not freeze the windows. A click comes back
// as the daemon's ActionInvoked signal for the default action, and a notification is withdrawn
// with CloseNotification.
#include <gio/gio.h>

#include <map>

#include "shell/gtk/gref.hpp"
#include "shell/gtk/services_gtk.hpp"

namespace orlo::shell::gtk {

namespace {

// How long the daemon may take to answer before the notification counts as failed.
constexpr int kNotifyTimeoutMs = 5000;

// The freedesktop sound theme's name for the system's default message sound.
constexpr const char* kDefaultSoundName = "message-new-instant";

constexpr const char* kDaemonName = "org.freedesktop.Notifications";
constexpr const char* kDaemonPath = "/org/freedesktop/Notifications";
constexpr const char* kDaemonInterface = "org.freedesktop.Notifications";

// Click handlers are kept until the daemon reports the notification closed; a daemon that never
// does cannot make them pile up past this.
constexpr size_t kMaxClickHandlers = 256;

// A heap copy of a shared pointer, travelling through a C callback's user data.
template <class T>
gpointer hold(std::shared_ptr<T> object) {
  return new std::shared_ptr<T>(std::move(object));
}
template <class T>
std::shared_ptr<T> take_held(gpointer data) {
  std::unique_ptr<std::shared_ptr<T>> held(static_cast<std::shared_ptr<T>*>(data));
  return *held;
}
template <class T>
void drop_held(gpointer data) {
  delete static_cast<std::shared_ptr<T>*>(data);
}

// What every exchange with the daemon shares. UI thread only.
struct Daemon {
  GRef<GDBusConnection> bus;
  guint action_subscription = 0;
  guint closed_subscription = 0;
  // Whether the daemon offers actions (its capabilities), once it has said so.
  std::optional<bool> offers_actions;
  std::map<uint32_t, std::function<void()>> click_handlers;  // by the daemon's id

  ~Daemon() {
    if (!bus) return;
    g_dbus_connection_signal_unsubscribe(bus.get(), action_subscription);
    g_dbus_connection_signal_unsubscribe(bus.get(), closed_subscription);
  }

  void keep_click_handler(uint32_t id, std::function<void()> handler) {
    click_handlers[id] = std::move(handler);
    // The daemon's ids grow, so the smallest is the oldest.
    while (click_handlers.size() > kMaxClickHandlers) click_handlers.erase(click_handlers.begin());
  }
};

std::shared_ptr<Daemon> daemon_of(gpointer data) {
  return static_cast<std::weak_ptr<Daemon>*>(data)->lock();
}

void on_action_invoked(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                       GVariant* parameters, gpointer data) {
  auto daemon = daemon_of(data);
  if (!daemon || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
  guint32 id = 0;
  const gchar* action = nullptr;
  g_variant_get(parameters, "(u&s)", &id, &action);
  if (g_strcmp0(action, "default") != 0) return;
  auto handler = daemon->click_handlers.find(id);
  if (handler == daemon->click_handlers.end()) return;
  auto click = handler->second;  // the handler may close notifications, and so change the map
  click();
}

void on_notification_closed(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar*, GVariant* parameters, gpointer data) {
  auto daemon = daemon_of(data);
  if (!daemon || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) return;
  guint32 id = 0, reason = 0;
  g_variant_get(parameters, "(uu)", &id, &reason);
  daemon->click_handlers.erase(id);
}

void free_weak_daemon(gpointer data) { delete static_cast<std::weak_ptr<Daemon>*>(data); }

// Signals only from the daemon itself: another program on the bus cannot fake a click.
guint subscribe(const std::shared_ptr<Daemon>& daemon, const char* member,
                GDBusSignalCallback callback) {
  return g_dbus_connection_signal_subscribe(
      daemon->bus.get(), kDaemonName, kDaemonInterface, member, kDaemonPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, callback, new std::weak_ptr<Daemon>(daemon), free_weak_daemon);
}

// One notification on its way to the daemon: the bus, the daemon's capabilities (asked once),
// then Notify, all under one time limit.
struct Exchange {
  std::shared_ptr<Daemon> daemon;
  NotificationRequest request;
  std::function<void(Result<ShownNotification>)> done;
  GRef<GCancellable> cancellable = adopt_gref(g_cancellable_new());
  guint timer = 0;
  bool finished = false;

  void finish(Result<ShownNotification> outcome) {
    if (finished) return;
    finished = true;
    if (timer) g_source_remove(timer);
    timer = 0;
    if (done) done(std::move(outcome));
  }
};
using ExchangePtr = std::shared_ptr<Exchange>;

std::string error_text(const GErrorHolder& error, const char* fallback) {
  if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
    return "the notification daemon did not answer in time";
  return error ? error->message : fallback;
}

bool offers_clicks(const Exchange& exchange) {
  return exchange.request.on_click && exchange.daemon->offers_actions.value_or(false);
}

GVariant* image_data_hint(const Image& image) {
  return g_variant_new(
      "(iiibii@ay)", static_cast<gint32>(image.width), static_cast<gint32>(image.height),
      static_cast<gint32>(image.width * 4), TRUE, 8, 4,
      g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, image.rgba.data(), image.rgba.size(), 1));
}

GVariant* notify_arguments(const Exchange& exchange) {
  const NotificationRequest& request = exchange.request;
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  if (offers_clicks(exchange)) {
    // The default action is what a click on the notification itself invokes.
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", "");
  }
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
  if (request.image && request.image->width > 0 && request.image->height > 0 &&
      request.image->rgba.size() == size_t(request.image->width) * request.image->height * 4)
    g_variant_builder_add(&hints, "{sv}", "image-data", image_data_hint(*request.image));
  return g_variant_new("(susssasa{sv}i)", request.app_name.c_str(), 0u,
                       request.icon ? request.icon->c_str() : "", request.title.c_str(),
                       request.body.c_str(), &actions, &hints, -1);
}

void on_notify_reply(GObject* source, GAsyncResult* result, gpointer data) {
  auto exchange = take_held<Exchange>(data);
  GErrorHolder error;
  GRef<GVariant> raw =
      adopt_gref(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
  if (!raw) return exchange->finish(Error(error_text(error, "the notification daemon failed")));
  guint32 id = 0;
  g_variant_get(raw.get(), "(u)", &id);
  const bool clicks = offers_clicks(*exchange);
  if (clicks && !exchange->finished)
    exchange->daemon->keep_click_handler(id, exchange->request.on_click);
  exchange->finish(ShownNotification{id, clicks});
}

void send_notify(const ExchangePtr& exchange) {
  g_dbus_connection_call(exchange->daemon->bus.get(), kDaemonName, kDaemonPath, kDaemonInterface,
                         "Notify", notify_arguments(*exchange), G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, kNotifyTimeoutMs, exchange->cancellable.get(),
                         on_notify_reply, hold(exchange));
}

void on_capabilities(GObject* source, GAsyncResult* result, gpointer data) {
  auto exchange = take_held<Exchange>(data);
  GErrorHolder error;
  GRef<GVariant> reply =
      adopt_gref(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
  if (reply) {
    // The array is the caller's; its strings stay the reply's.
    const gchar** strings = nullptr;
    g_variant_get(reply.get(), "(^a&s)", &strings);
    GOwned<const gchar*> capabilities(strings);
    exchange->daemon->offers_actions =
        capabilities && g_strv_contains(capabilities.get(), "actions");
  }
  // Without an answer Notify itself tells what is wrong with the daemon.
  if (!exchange->finished) send_notify(exchange);
}

void ask_capabilities_then_notify(const ExchangePtr& exchange) {
  if (exchange->daemon->offers_actions) return send_notify(exchange);
  g_dbus_connection_call(exchange->daemon->bus.get(), kDaemonName, kDaemonPath, kDaemonInterface,
                         "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
                         kNotifyTimeoutMs, exchange->cancellable.get(), on_capabilities,
                         hold(exchange));
}

void adopt_bus(const std::shared_ptr<Daemon>& daemon, GRef<GDBusConnection> bus) {
  // Another request reached the bus first; this connection is the same shared one.
  if (daemon->bus) return;
  daemon->bus = std::move(bus);
  daemon->action_subscription = subscribe(daemon, "ActionInvoked", on_action_invoked);
  daemon->closed_subscription = subscribe(daemon, "NotificationClosed", on_notification_closed);
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  auto exchange = take_held<Exchange>(data);
  GErrorHolder error;
  GRef<GDBusConnection> bus = adopt_gref(g_bus_get_finish(result, error.out()));
  if (!bus)
    return exchange->finish(
        Error("cannot reach the session bus: " + error_text(error, "no session bus")));
  adopt_bus(exchange->daemon, std::move(bus));
  if (!exchange->finished) ask_capabilities_then_notify(exchange);
}

gboolean on_timeout(gpointer data) {
  auto& exchange = *static_cast<ExchangePtr*>(data);
  exchange->timer = 0;
  g_cancellable_cancel(exchange->cancellable.get());
  exchange->finish(Error("the notification daemon did not answer in time"));
  return G_SOURCE_REMOVE;
}

// Runs in the default main context (the UI thread), where the replies arrive too.
gboolean start_exchange(gpointer data) {
  auto exchange = take_held<Exchange>(data);
  // A guard for the whole exchange, the bus connection included.
  exchange->timer = g_timeout_add_full(G_PRIORITY_DEFAULT, kNotifyTimeoutMs + 500, on_timeout,
                                       hold(exchange), drop_held<Exchange>);
  if (exchange->daemon->bus) {
    ask_capabilities_then_notify(exchange);
  } else {
    g_bus_get(G_BUS_TYPE_SESSION, exchange->cancellable.get(), on_bus, hold(exchange));
  }
  return G_SOURCE_REMOVE;
}

struct Withdrawal {
  std::shared_ptr<Daemon> daemon;
  uint32_t id;
};

void send_close(const Withdrawal& withdrawal) {
  withdrawal.daemon->click_handlers.erase(withdrawal.id);
  // The answer tells nothing worth waiting for: an unknown id is closed already.
  g_dbus_connection_call(withdrawal.daemon->bus.get(), kDaemonName, kDaemonPath, kDaemonInterface,
                         "CloseNotification", g_variant_new("(u)", withdrawal.id), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, kNotifyTimeoutMs, nullptr, nullptr, nullptr);
}

void on_close_bus(GObject*, GAsyncResult* result, gpointer data) {
  auto withdrawal = take_held<Withdrawal>(data);
  GRef<GDBusConnection> bus = adopt_gref(g_bus_get_finish(result, nullptr));
  if (!bus) return;
  adopt_bus(withdrawal->daemon, std::move(bus));
  send_close(*withdrawal);
}

gboolean start_close(gpointer data) {
  auto withdrawal = take_held<Withdrawal>(data);
  if (withdrawal->daemon->bus) {
    send_close(*withdrawal);
  } else {
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_close_bus, hold(withdrawal));
  }
  return G_SOURCE_REMOVE;
}

class DbusNotificationService : public NotificationService {
 public:
  void show(const NotificationRequest& request,
            std::function<void(Result<ShownNotification>)> done) override {
    auto exchange = std::make_shared<Exchange>();
    exchange->daemon = daemon_;
    exchange->request = request;
    exchange->done = std::move(done);
    g_main_context_invoke(nullptr, start_exchange, hold(exchange));
  }

  void close(uint32_t id) override {
    g_main_context_invoke(nullptr, start_close,
                          hold(std::make_shared<Withdrawal>(Withdrawal{daemon_, id})));
  }

 private:
  std::shared_ptr<Daemon> daemon_ = std::make_shared<Daemon>();
};

}  // namespace

std::unique_ptr<NotificationService> make_notification_service() {
  return std::make_unique<DbusNotificationService>();
}

}  // namespace orlo::shell::gtk
