/*
 * Answers WebKit permission requests for a web view. watch_permission_requests hangs a SitePrompts
 * on the view and connects four signals to it. Each request is classified; pointer lock and
 * unknown kinds are decided at once, the rest are looked up in the SiteDecisions shared by the
 * view's web context (saved in the profile folder, not for incognito) and, when nothing is
 * remembered, queued and asked one at a time in a PromptDialog. Before a frame asks, the
 * web-process extension sends a message naming its origin; that announcement makes the asking site
 * known, so only then is an answer remembered. Committing a new page denies what the old page
 * asked.
 */
#include "shell/gtk/site_permissions.hpp"

#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "shell/gtk/gref.hpp"
#include "shell/gtk/gtk_window.hpp"
#include "shell/gtk/profiles.hpp"
#include "shell/gtk/prompt_dialog.hpp"
#include "shell/gtk/web_extension/channel_protocol.hpp"
#include "shell/log.hpp"
#include "shell/ui_language.hpp"

namespace orlo::shell::gtk {

namespace {

// Set on the web context, so every view of that context shares one set of decisions.
constexpr const char* kDecisionsKey = "orlo-site-decisions";
constexpr const char* kPromptsKey = "orlo-site-prompts";
// An announcement older than this belongs to a request that never reached the program (the
// engine refused it itself, say for want of a device).
constexpr gint64 kAnnouncementLifeUs = 10 * G_USEC_PER_SEC;
// A 17th announcement drops the oldest one.
constexpr size_t kMaxAnnouncements = 16;

// An incognito window gets an empty path; any other gets a file in its profile folder.
std::string decisions_file(const WindowDescription& description) {
  if (description.incognito) return {};
  return profile_folder(description) + "/site-permissions.json";
}

// A frame announced that it is about to ask (its address stamped by the web-process extension).
struct Announcement {
  std::string intent;
  std::string origin;
  gint64 at = 0;
};

// What one request is about.
struct Classified {
  std::string intent;              // the announcement it follows, empty when none is made
  std::string prompt_kind;         // what the prompt names
  std::vector<std::string> kinds;  // what the answer is remembered as; empty: asked every time
  enum class Fixed { None, Allow, Deny } fixed = Fixed::None;
  std::optional<SiteAsking> own_asker;  // the request names its sites itself
};

// Picks the case by the request's type; for example, a request for audio and video gives kinds
// {microphone, camera} and the prompt "microphone+camera", and audio alone gives {microphone}.
Classified classify(WebKitPermissionRequest* request) {
  Classified c;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_display_device(media)) {
      // As browsers do, sharing the screen is asked for every time.
      c.intent = "screen";
      c.prompt_kind = "screen";
      return c;
    }
    c.intent = "media";
    const bool audio = webkit_user_media_permission_is_for_audio_device(media);
    const bool video = webkit_user_media_permission_is_for_video_device(media);
    if (audio) c.kinds.push_back("microphone");
    if (video) c.kinds.push_back("camera");
    // With neither audio nor video set, kinds stays empty, so the request is asked every time and
    // the prompt names the microphone.
    c.prompt_kind = audio && video ? "microphone+camera" : video ? "camera" : "microphone";
  } else if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) {
    c.intent = c.prompt_kind = "geolocation";
    c.kinds = {"geolocation"};
  } else if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
    c.intent = c.prompt_kind = "device-list";
    c.kinds = {"device-list"};
  } else if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) {
    c.intent = c.prompt_kind = "clipboard";
    c.kinds = {"clipboard"};
  } else if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
    c.intent = c.prompt_kind = "notifications";
    c.kinds = {"notifications"};
  } else if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) {
    c.intent = c.prompt_kind = "protected-media";
    c.kinds = {"protected-media"};
  } else if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) {
    auto* access = WEBKIT_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request);
    const char* requesting =
        webkit_website_data_access_permission_request_get_requesting_domain(access);
    const char* current = webkit_website_data_access_permission_request_get_current_domain(access);
    c.prompt_kind = "storage-access";
    c.kinds = {"storage-access"};
    // Storage access names both domains itself, "null" standing for a missing one; intent stays
    // empty, so no announcement is looked for.
    c.own_asker =
        SiteAsking{requesting ? requesting : "null", current ? current : "null", "storage-access"};
  } else if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) {
    // Browsers lock the pointer without asking; Escape gives it back.
    c.fixed = Classified::Fixed::Allow;
  } else {
    // Installing media plug-ins (the program installs nothing) and any kind this program does
    // not know.
    c.fixed = Classified::Fixed::Deny;
  }
  return c;
}

// A request waiting for the user: the reference keeps it alive until it is answered, known tells
// whether the asking origin is certain, and page is the page number when it came.
struct Pending {
  GRef<WebKitPermissionRequest> request;
  SiteAsking asking;
  std::vector<std::string> kinds;
  bool known = false;
  uint64_t page = 0;
};

// The prompts of one web view. Owned by the view (object data), so it ends with it.
class SitePrompts {
 public:
  explicit SitePrompts(GtkShellWindow& window)
      : window_(std::static_pointer_cast<GtkShellWindow>(window.handle())) {}

  // Closes the dialog first, then denies each queued request, so WebKit gets an answer for every
  // one before the view goes.
  ~SitePrompts() {
    dialog_.reset();
    for (Pending& pending : queue_) webkit_permission_request_deny(pending.request.get());
  }

  void announce(const std::string& intent, const std::string& url) {
    // The monotonic time lets take_announcement drop announcements older than their life.
    announcements_.push_back({intent, origin_of(url), g_get_monotonic_time()});
    if (announcements_.size() > kMaxAnnouncements) announcements_.pop_front();
  }

  void page_changed() {
    // Raising the number marks requests queued under the old page as belonging to a page no longer
    // shown.
    ++page_;
    announcements_.clear();
    // A prompt for the page that went away is answered no.
    if (!queue_.empty() && queue_.front().page != page_) dialog_.reset();
    // Each queued request whose page number differs from the new one is denied and logged; the
    // others are kept in order.
    std::deque<Pending> keep;
    for (Pending& pending : queue_) {
      if (pending.page == page_) {
        keep.push_back(std::move(pending));
      } else {
        log_line("[shell] denied: " + describe(pending) + " (the page is no longer shown)");
        webkit_permission_request_deny(pending.request.get());
      }
    }
    queue_ = std::move(keep);
    show_next();
  }

  // Returns true on every path, telling WebKit the request is handled and will be answered, now or
  // after the prompt.
  bool request(WebKitWebView* view, WebKitPermissionRequest* request) {
    Classified c = classify(request);
    if (c.fixed != Classified::Fixed::None) {
      const bool allow = c.fixed == Classified::Fixed::Allow;
      log_line(std::string("[shell] ") + G_OBJECT_TYPE_NAME(request) +
               (allow ? ": allowed without asking" : ": denied without asking"));
      allow ? webkit_permission_request_allow(request) : webkit_permission_request_deny(request);
      return true;
    }
    Pending pending{gref(request), {}, c.kinds, false, page_};
    if (c.own_asker) {
      pending.asking = *c.own_asker;
      pending.known = true;
    } else {
      // Without an announcement the top page is taken as the asker and known stays false, so the
      // user's answer is applied but never remembered.
      const char* uri = webkit_web_view_get_uri(view);
      const std::string top = origin_of(uri ? uri : "");
      pending.asking = SiteAsking{top, top, c.prompt_kind};
      // The announced frame origin becomes the asking origin; top_origin stays the page's, which
      // makes the request embedded when they differ.
      if (auto origin = take_announcement(c.intent)) {
        pending.asking.origin = *origin;
        pending.known = true;
      }
    }
    pending.asking.kind = c.prompt_kind;
    SiteDecisions& decisions = site_decisions_of(*window_);
    // A microphone+camera request with the microphone remembered as allowed and the camera unknown
    // goes to the prompt; with the camera remembered as denied it is denied at once.
    if (pending.known && !pending.kinds.empty()) {
      // Every kind asked for must have been answered; one no is a no.
      bool all_allowed = true;
      for (const std::string& kind : pending.kinds) {
        SiteAsking one = pending.asking;
        one.kind = kind;
        auto answer = decisions.find(one);
        if (answer == false) return finish(pending, false, "remembered");
        if (answer != true) all_allowed = false;
      }
      if (all_allowed) return finish(pending, true, "remembered");
      // The device names come with a camera or microphone the user let the site use.
      if (c.prompt_kind == "device-list")
        for (const char* device : {"microphone", "camera"}) {
          // A remembered yes for either device allows the device list without a prompt; that grant
          // is not stored as device-list itself.
          SiteAsking one = pending.asking;
          one.kind = device;
          if (decisions.find(one) == true) return finish(pending, true, "granted with its devices");
        }
    }
    // A dialog is opened only when the queue was empty; otherwise the request waits behind the one
    // being asked.
    queue_.push_back(std::move(pending));
    if (queue_.size() == 1) show_next();
    return true;
  }

  std::optional<bool> remembered(const SiteAsking& asking) const {
    return site_decisions_of(*window_).find(asking);
  }

  // Announcements arrive in time order, so expired ones are dropped from the front (one 11 s old
  // goes with a 10 s life); then the oldest with a matching intent is taken and removed, so each
  // announcement serves one request.
  std::optional<std::string> take_announcement(const std::string& intent) {
    const gint64 now = g_get_monotonic_time();
    while (!announcements_.empty() && now - announcements_.front().at > kAnnouncementLifeUs)
      announcements_.pop_front();
    for (auto it = announcements_.begin(); it != announcements_.end(); ++it)
      if (it->intent == intent) {
        std::string origin = it->origin;
        announcements_.erase(it);
        return origin;
      }
    return std::nullopt;
  }

 private:
  static std::string describe(const Pending& pending) {
    std::string text = pending.asking.origin + " asks for " + pending.asking.kind;
    if (pending.asking.embedded()) text += " within a page of " + pending.asking.top_origin;
    if (!pending.known) text += " (from this page or a frame in it)";
    return text;
  }

  // Returns true so request() can return its result directly.
  bool finish(const Pending& pending, bool allow, const std::string& why) {
    log_line("[shell] " + std::string(allow ? "allowed: " : "denied: ") + describe(pending) + " (" +
             why + ")");
    allow ? webkit_permission_request_allow(pending.request.get())
          : webkit_permission_request_deny(pending.request.get());
    return true;
  }

  void show_next() {
    // One dialog at a time; a destroyed window shows none, and its queued requests wait until the
    // destructor denies them.
    if (dialog_ && dialog_->open()) return;
    if (queue_.empty() || window_->destroyed()) return;
    const Pending& pending = queue_.front();
    // Tells the prompt whether the answer will be kept, which is the same condition answered()
    // uses to store it.
    const bool remembered = pending.known && !pending.kinds.empty();
    const PromptText text = permission_prompt(prompt_language(user_default_ui_language()),
                                              pending.asking, remembered, pending.known);
    log_line("[shell] asking the user: " + text.question + " " + text.detail);
    dialog_ =
        std::make_unique<PromptDialog>(window_->native_window(), text, PromptDefault::Refuse,
                                       [this](PromptAnswer answer, bool) { answered(answer); });
  }

  // Answers the front request; a dismissed prompt refuses only that request and stores nothing,
  // while Accept or a refusal is stored once per kind when the site is known, and a failed save is
  // logged but still applied.
  void answered(PromptAnswer answer) {
    if (queue_.empty()) return;
    Pending pending = std::move(queue_.front());
    queue_.pop_front();
    const bool allow = answer == PromptAnswer::Accept;
    if (answer == PromptAnswer::Dismiss) {
      // Closed without an answer: this request only is refused.
      finish(pending, false, "the prompt was closed");
    } else {
      if (pending.known)
        for (const std::string& kind : pending.kinds) {
          SiteAsking one = pending.asking;
          one.kind = kind;
          if (auto kept = site_decisions_of(*window_).remember(one, allow); !kept)
            log_line("[shell] the answer is not kept for the next start: " + kept.error().text);
        }
      finish(pending, allow, "by the user");
    }
    // The same question from the same site, asked while the prompt was open, has its answer.
    std::deque<Pending> rest;
    for (Pending& other : queue_) {
      // Two identical known requests, such as two camera asks from one frame origin under one
      // page, are both settled by a single answer; a dismissal settles only the one shown.
      if (answer != PromptAnswer::Dismiss && pending.known && other.known &&
          other.asking.origin == pending.asking.origin &&
          other.asking.top_origin == pending.asking.top_origin &&
          other.asking.kind == pending.asking.kind && !pending.kinds.empty())
        finish(other, allow, "by the user");
      else
        rest.push_back(std::move(other));
    }
    queue_ = std::move(rest);
    show_next();
  }

  // Shared ownership keeps the window object alive as long as the prompts, which is why show_next
  // checks destroyed() before opening a dialog.
  std::shared_ptr<GtkShellWindow> window_;
  std::deque<Announcement> announcements_;
  std::deque<Pending> queue_;
  std::unique_ptr<PromptDialog> dialog_;
  uint64_t page_ = 0;
};

// Null for a view on which watch_permission_requests was not called.
SitePrompts* prompts_of(WebKitWebView* view) {
  return static_cast<SitePrompts*>(g_object_get_data(G_OBJECT(view), kPromptsKey));
}

// FALSE leaves a view without prompts to WebKit's own handling.
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  SitePrompts* prompts = prompts_of(view);
  if (!prompts) return FALSE;
  return prompts->request(view, request) ? TRUE : FALSE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  // Only a committed load counts as a new page, so requests made while a new page is still loading
  // belong to the old one.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  if (SitePrompts* prompts = prompts_of(view)) prompts->page_changed();
}

gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer) {
  // Other messages return FALSE and go on to other handlers; an asking message is always claimed,
  // even when it is malformed or there are no prompts.
  if (g_strcmp0(webkit_user_message_get_name(message), channel::kAskingMessage) != 0) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  SitePrompts* prompts = prompts_of(view);
  if (!prompts || !parameters ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE(channel::kAskingFormat)))
    return TRUE;
  const char* intent = "";
  const char* url = "";
  // "&s" borrows the strings from the variant; announce copies them before the message can go.
  g_variant_get(parameters, "(&s&s)", &intent, &url);
  prompts->announce(intent, url);
  return TRUE;
}

// navigator.permissions.query: what the user answered, else "prompt".
gboolean on_query_permission_state(WebKitWebView* view, WebKitPermissionStateQuery* query,
                                   gpointer) {
  SitePrompts* prompts = prompts_of(view);
  if (!prompts) return FALSE;
  const std::string_view name = webkit_permission_state_query_get_name(query);
  std::string kind;
  // Any other permission name is left to WebKit by returning FALSE.
  if (name == "microphone" || name == "camera" || name == "geolocation" || name == "notifications")
    kind = name;
  else
    return FALSE;
  WebKitSecurityOrigin* origin = webkit_permission_state_query_get_security_origin(query);
  GOwned<gchar> text(origin ? webkit_security_origin_to_string(origin) : nullptr);
  const char* uri = webkit_web_view_get_uri(view);
  // The query's own origin ("null" when missing) is the asker, and the view's URI gives the top
  // origin, matching how request() keys decisions.
  const SiteAsking asking{text ? origin_of(text.get()) : "null", origin_of(uri ? uri : ""), kind};
  const auto answer = prompts->remembered(asking);
  // No decision gives "prompt"; a stored yes or no gives granted or denied.
  webkit_permission_state_query_finish(query, !answer   ? WEBKIT_PERMISSION_STATE_PROMPT
                                              : *answer ? WEBKIT_PERMISSION_STATE_GRANTED
                                                        : WEBKIT_PERMISSION_STATE_DENIED);
  return TRUE;
}

}  // namespace

// Created on first use for a context and freed with it; its file comes from the window that first
// asks.
SiteDecisions& site_decisions_of(GtkShellWindow& window) {
  WebKitWebContext* context = webkit_web_view_get_context(window.view());
  auto* decisions =
      static_cast<SiteDecisions*>(g_object_get_data(G_OBJECT(context), kDecisionsKey));
  if (!decisions) {
    decisions = new SiteDecisions(decisions_file(window.description()));
    g_object_set_data_full(G_OBJECT(context), kDecisionsKey, decisions,
                           [](gpointer data) { delete static_cast<SiteDecisions*>(data); });
  }
  return *decisions;
}

std::optional<std::string> take_announcement(WebKitWebView* view, const std::string& intent) {
  SitePrompts* prompts = prompts_of(view);
  return prompts ? prompts->take_announcement(intent) : std::nullopt;
}

// SitePrompts is attached before the handlers are connected, so each handler finds it; it is
// deleted together with the view.
void watch_permission_requests(GtkShellWindow& window) {
  WebKitWebView* view = window.view();
  g_object_set_data_full(G_OBJECT(view), kPromptsKey, new SitePrompts(window),
                         [](gpointer data) { delete static_cast<SitePrompts*>(data); });
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), nullptr);
  g_signal_connect(view, "query-permission-state", G_CALLBACK(on_query_permission_state), nullptr);
}

}  // namespace orlo::shell::gtk
