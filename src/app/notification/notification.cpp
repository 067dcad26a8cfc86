#include "app/notification/notification.hpp"

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "app/downloads/request_headers.hpp"
#include "app/notification/notification_icon.hpp"
#include "shell/app.hpp"
#include "shell/url/url.hpp"

namespace orlo {

namespace {

using Answer = std::function<void(shell::Result<shell::Json>)>;

bool is_id_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// The pages' notifications on screen, by window and page id, for close_notification to find.
// Pages withdraw their own notifications, but one that expired on screen is never withdrawn, so
// only the latest ones are kept.
class ShownNotifications {
 public:
  static constexpr size_t kMaxKept = 256;

  void remember(const std::string& window, const std::string& id, uint32_t desktop_id) {
    std::lock_guard lock(mutex_);
    entries_.push_back({window, id, desktop_id});
    if (entries_.size() > kMaxKept) entries_.pop_front();
  }

  std::optional<uint32_t> take(const std::string& window, std::string_view id) {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->window != window || it->id != id) continue;
      const uint32_t desktop_id = it->desktop_id;
      entries_.erase(it);
      return desktop_id;
    }
    return std::nullopt;
  }

 private:
  struct Entry {
    std::string window;
    std::string id;
    uint32_t desktop_id;
  };
  std::mutex mutex_;  // guards entries_
  std::deque<Entry> entries_;
};

std::shared_ptr<ShownNotifications> shown_notifications(shell::App& app) {
  if (auto shown = app.try_state<ShownNotifications>()) return shown;
  app.manage(std::make_shared<ShownNotifications>());  // the first one stored stays
  return app.try_state<ShownNotifications>();
}

// The user clicked the notification: its window comes forward and its page hears the click.
void on_click(const std::weak_ptr<shell::App>& app_ref, const std::string& label,
              const std::string& id) {
  auto app = app_ref.lock();
  if (!app) return;
  auto window = app->find_window(label);
  if (!window) return;
  (void)window->unminimize();
  (void)window->show();
  (void)window->focus();
  // A page that has navigated since has no notification with this id, and ignores it.
  (void)window->eval(
      "if (typeof window.__orloNotificationClick === 'function') "
      "window.__orloNotificationClick(" +
      shell::Json(id).dump() + ");");
}

void show(shell::App& app, const std::string& label, const std::string& id,
          shell::NotificationRequest request, const Answer& answer) {
  request.on_click = [app_ref = app.weak_from_this(), label, id] { on_click(app_ref, label, id); };
  app.notifications().show(request, [shown = shown_notifications(app), label, id,
                                     answer](shell::Result<shell::ShownNotification> outcome) {
    if (!outcome)
      return answer(shell::Error("Failed to show notification: " + outcome.error().text));
    shown->remember(label, id, outcome->id);
    answer(serialize_notification_outcome(NotificationOutcome{outcome->reports_clicks, false}));
  });
}

// A notification waiting for its icon: shown once, with the icon when it comes in time, else
// without it.
struct IconWait {
  std::weak_ptr<shell::App> app;
  std::string label;
  std::string id;
  shell::NotificationRequest request;
  Answer answer;
  std::atomic<bool> shown{false};

  void show_with(std::optional<shell::Image> image) {
    if (shown.exchange(true)) return;
    auto owner = app.lock();
    if (!owner) return;
    request.image = std::move(image);
    show(*owner, label, id, std::move(request), answer);
  }
};

// Whether the calling document's own image request for `icon` would be a same-site one. Only
// the main page is judged: a frame's request is same-site only when every frame above it is
// too, which the call does not tell. The site is taken as the scheme and the whole host,
// stricter than the registrable domain, so that no cross-site request is ever taken for
// same-site.
bool same_site_request(const std::string& icon, const shell::CallOrigin& caller) {
  if (!caller.is_main_frame) return false;
  auto target = shell::Url::parse(icon);
  auto page = shell::Url::parse(caller.url);
  return target && page && target->scheme() == page->scheme() && target->host() &&
         target->host() == page->host();
}

std::vector<shell::Cookie> cookies_sent(std::vector<shell::Cookie> cookies, bool same_site) {
  if (!same_site)
    std::erase_if(cookies, [](const auto& c) { return c.same_site != shell::SameSite::None; });
  return cookies;
}

void fetch_icon_then_show(shell::App& app, const shell::WindowHandle& window,
                          const std::string& url, bool same_site, std::shared_ptr<IconWait> wait) {
  app.spawn_task_after(kNotificationIconWait, [wait] { wait->show_with(std::nullopt); });
  window->cookies_for_url(url, [wait, url,
                                same_site](shell::Result<std::vector<shell::Cookie>> cookies) {
    auto app = wait->app.lock();
    if (!app || wait->shown) return;
    const auto cookie =
        cookies ? cookie_header_value(cookies_sent(std::move(*cookies), same_site)) : std::nullopt;
    // The transfer blocks its thread, and the cookie answer may come on the UI thread.
    app->runtime().spawn_blocking([wait, url, cookie] {
      auto bytes = fetch_icon_bytes(url, cookie);
      auto app = wait->app.lock();
      if (!app) return;
      std::optional<shell::Image> image;
      if (bytes) {
        if (auto decoded = app->decode_image(*bytes, kNotificationIconEdge))
          image = std::move(*decoded);
      }
      wait->show_with(std::move(image));
    });
  });
}

}  // namespace

shell::Status validate_notification_id(std::string_view id) {
  if (id.empty() || id.size() > kMaxNotificationIdLength)
    return shell::Error(
        "Notification id must be 1-" + std::to_string(kMaxNotificationIdLength) + " characters",
        shell::ErrorKind::InvalidInput);
  for (char c : id)
    if (!is_id_byte(c))
      return shell::Error("Notification id must be alphanumeric, '-' or '_'",
                          shell::ErrorKind::InvalidInput);
  return shell::ok();
}

void send_notification(shell::App& app, const shell::WindowHandle& window,
                       const NotificationParams& params, Answer answer,
                       const shell::CallOrigin& caller) {
  if (auto valid = validate_notification_id(params.id); !valid) return answer(valid.error());
  shell::NotificationRequest request;
  request.app_name = app.context().config.product_name.value_or(app.context().package.name);
  request.title = params.title;
  request.body = params.body;
  if (!params.silent) request.sound = "Default";
  if (!is_web_icon(params.icon)) {
    request.icon = params.icon;  // handed on also when empty
    return show(app, window->label(), params.id, std::move(request), answer);
  }
  auto wait = std::make_shared<IconWait>();
  wait->app = app.weak_from_this();
  wait->label = window->label();
  wait->id = params.id;
  wait->request = std::move(request);
  wait->answer = std::move(answer);
  fetch_icon_then_show(app, window, params.icon, same_site_request(params.icon, caller),
                       std::move(wait));
}

shell::Result<shell::Json> close_notification(shell::App& app, const shell::WindowHandle& window,
                                              std::string_view id) {
  if (auto valid = validate_notification_id(id); !valid) return valid.error();
  if (auto desktop_id = shown_notifications(app)->take(window->label(), id))
    app.notifications().close(*desktop_id);
  return shell::Json(nullptr);
}

}  // namespace orlo
