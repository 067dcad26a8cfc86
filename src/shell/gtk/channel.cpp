/*
 * Receives the page's user messages on a window's web view. Open-features messages set or clear
 * the window's pending window.open features. Invoke messages are unpacked into a command name,
 * JSON argument text and calling frame, then handed to the backend's command dispatch with a
 * responder. The responder may run on any thread, so it posts its answer to the UI thread, where a
 * shared `Reply` sends at most one answer. If the last reference is dropped unanswered, a failure
 * reply is posted instead.
 */
#include "shell/gtk/channel.hpp"

#include <memory>
#include <string>

#include "shell/command.hpp"
#include "shell/gtk/gref.hpp"
#include "shell/gtk/gtk_backend.hpp"
#include "shell/gtk/gtk_window.hpp"
#include "shell/gtk/web_extension/channel_protocol.hpp"
#include "shell/json.hpp"

namespace orlo::shell::gtk {

namespace {

static_assert(channel::kMaxArgumentsBytes == kMaxCallArgumentsBytes,
              "both processes refuse the same arguments");

// The pending reply to one call. Whoever drops the last reference, on whatever thread, the
// page still gets exactly one answer, sent on the UI thread.
class Reply {
 public:
  Reply(GtkBackend& backend, WebKitUserMessage* message)
      : backend_(backend), message_(gref(message)) {}
  ~Reply() {
    // The destructor may run on any thread. It moves the message into a posted task, so both the
    // fallback reply and the release happen on the UI thread, and the failure is sent only if no
    // answer came first.
    backend_.post([message = std::move(message_), answered = answered_] {
      if (!answered) send(message.get(), false, "the command was dropped without an answer");
    });
  }

  // Called on the UI thread.
  void answer(bool ok, const std::string& text) {
    // Later answers are ignored, so the page never gets two replies.
    if (answered_) return;
    answered_ = true;
    send(message_.get(), ok, text);
  }

 private:
  static void send(WebKitUserMessage* message, bool ok, const std::string& text) {
    GVariant* parameters = g_variant_new(channel::kReplyFormat, ok, text.c_str());
    webkit_user_message_send_reply(message, webkit_user_message_new("orlo:reply", parameters));
  }

  GtkBackend& backend_;
  GRef<WebKitUserMessage> message_;  // released on the UI thread
  bool answered_ = false;            // UI thread only
};

std::string answer_text(const Json& value) {
  // Compact output. Invalid UTF-8 in strings is replaced rather than raising an error while the
  // reply is built.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Kept until the new-window request that follows it, or the end of the window.open call.
bool on_open_features(GtkShellWindow& window, WebKitUserMessage* message) {
  const char* name = webkit_user_message_get_name(message);
  if (g_strcmp0(name, channel::kOpenDoneMessage) == 0) {
    window.set_pending_open_features(std::nullopt);
    return true;
  }
  if (g_strcmp0(name, channel::kOpenFeaturesMessage) != 0) return false;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  // Parameters of the wrong type still record an empty features string.
  const char* text = "";
  if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE(channel::kOpenFeaturesFormat)))
    g_variant_get(parameters, "(&s)", &text);
  window.set_pending_open_features(std::string(text));
  return true;
}

gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  auto* window = static_cast<GtkShellWindow*>(data);
  // Returning FALSE for a destroyed window leaves the message unhandled.
  if (window->destroyed()) return FALSE;
  if (on_open_features(*window, message)) return TRUE;
  // Messages with other names are left to other handlers.
  if (g_strcmp0(webkit_user_message_get_name(message), channel::kInvokeMessage) != 0) return FALSE;
  GtkBackend& backend = window->backend();
  auto reply = std::make_shared<Reply>(backend, message);

  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(channel::kInvokeFormat))) {
    // A malformed call is answered at once. When `reply` is then released, it is already marked
    // answered, so no second failure is sent.
    reply->answer(false, "malformed command call");
    return TRUE;
  }
  const char* name = "";
  const char* args_text = "";
  const char* frame_url = "";
  gboolean main_frame = FALSE;
  // "&s" borrows the strings from the message's parameters, which remain valid while the message
  // is alive, through this call at least.
  g_variant_get(parameters, "(&s&s&sb)", &name, &args_text, &frame_url, &main_frame);

  Responder responder([&backend, reply](Result<Json> answer) {
    const bool ok = answer.ok();
    std::string text = ok ? answer_text(answer.value()) : answer.error().text;
    // The posted task holds the shared reply, keeping it alive until the answer is sent on the UI
    // thread.
    backend.post([reply, ok, text = std::move(text)] { reply->answer(ok, text); });
  });
  backend.deliver_command(window->app(), window->handle(),
                          CallOrigin{frame_url, main_frame != FALSE}, name, args_text,
                          std::move(responder));
  return TRUE;
}

}  // namespace

void connect_channel(GtkShellWindow& window, WebKitWebView* view) {
  // The window is passed as a raw pointer, which is why the handler checks `destroyed()` before
  // acting.
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), &window);
}
}  // namespace orlo::shell::gtk
