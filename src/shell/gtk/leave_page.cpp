/*
 * Keeps one open leave question per web view in a Leaving object stored as the view's data, so it
 * is freed together with the view. ask_to_leave queues the caller, and only the first ask starts
 * the time limit and calls webkit_web_view_try_close. The answer comes from the view's close
 * signal (leave), from a beforeunload confirm shown in the program's PromptDialog (the user's
 * choice), or from the timeout (leave). Every queued caller then gets that same answer. Callers
 * still waiting when the view goes are answered true from an idle callback.
 */
#include "shell/gtk/leave_page.hpp"

#include <memory>
#include <vector>

#include "shell/gtk/gtk_window.hpp"
#include "shell/gtk/prompt_dialog.hpp"
#include "shell/log.hpp"
#include "shell/site_decisions.hpp"
#include "shell/ui_language.hpp"

namespace orlo::shell::gtk {

namespace {

constexpr const char* kLeavingKey = "orlo-leaving";
// A page that has neither agreed nor asked the user by then is left anyway: no window must be
// impossible to close because its page hangs.
constexpr guint kPageAnswerLimitMs = 4000;

struct ScriptDialogUnref {
  void operator()(WebKitScriptDialog* dialog) const { webkit_script_dialog_unref(dialog); }
};

class Leaving {
 public:
  explicit Leaving(GtkShellWindow& window)
      : window_(std::static_pointer_cast<GtkShellWindow>(window.handle())) {}
  ~Leaving() {
    stop_timer();
    prompt_.reset();
    if (script_dialog_) webkit_script_dialog_close(script_dialog_.get());
    // The view is going: whoever waits may go on, once the view is gone.
    if (waiting_.empty()) return;
    // The answers run later from the main loop, not during the view's teardown. The vector lives
    // on the heap and is freed by the destroy notify whether or not the idle callback ran.
    auto* waiting = new std::vector<std::function<void(bool)>>(std::move(waiting_));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          for (auto& answer : *static_cast<std::vector<std::function<void(bool)>>*>(data))
            answer(true);
          return G_SOURCE_REMOVE;
        },
        waiting,
        [](gpointer data) { delete static_cast<std::vector<std::function<void(bool)>>*>(data); });
  }

  void ask(WebKitWebView* view, std::function<void(bool)> answer) {
    waiting_.push_back(std::move(answer));
    // An ask made while one is open only joins the queue: two asks give one try_close, and both
    // callbacks get its answer.
    if (waiting_.size() > 1) return;
    timer_ = g_timeout_add(kPageAnswerLimitMs, on_timeout, this);
    webkit_web_view_try_close(view);
  }

  bool close_signal() {
    if (waiting_.empty()) return false;
    // A close signal while callers wait is the page agreeing to go, so every waiter is told it may
    // leave.
    resolve(true);
    return true;
  }

  bool before_unload(WebKitScriptDialog* dialog) {
    // The user decides now: no time limit while the question is open.
    stop_timer();
    script_dialog_.reset(webkit_script_dialog_ref(dialog));
    const char* uri = webkit_web_view_get_uri(window_->view());
    const PromptText text =
        leave_page_prompt(prompt_language(user_default_ui_language()), origin_of(uri ? uri : ""));
    log_line("[shell] asking the user: " + text.question + " " + text.detail);
    prompt_ =
        std::make_unique<PromptDialog>(window_->native_window(), text, PromptDefault::Refuse,
                                       [this](PromptAnswer answer, bool) { decided(answer); });
    return true;
  }

 private:
  static gboolean on_timeout(gpointer data) {
    auto* self = static_cast<Leaving*>(data);
    self->timer_ = 0;
    log_line("[shell] the page did not answer in time; it is left");
    self->resolve(true);
    return G_SOURCE_REMOVE;
  }

  // The dialog is moved out so script_dialog_ is empty before resolve, and the destructor will not
  // close it a second time.
  void decided(PromptAnswer answer) {
    const bool leave = answer == PromptAnswer::Accept;
    log_line(std::string("[shell] the user chose to ") + (leave ? "leave the page" : "stay"));
    auto dialog = std::move(script_dialog_);
    webkit_script_dialog_confirm_set_confirmed(dialog.get(), leave);
    webkit_script_dialog_close(dialog.get());
    // Leaving: the engine's "close" signal follows (within the time limit, in case it does
    // not). Staying: nothing follows.
    if (!leave)
      resolve(false);
    else if (!waiting_.empty() && !timer_)
      timer_ = g_timeout_add(kPageAnswerLimitMs, on_timeout, this);
  }

  void stop_timer() {
    if (timer_) g_source_remove(std::exchange(timer_, 0));
  }

  void resolve(bool leave) {
    stop_timer();
    // Clearing after the move leaves waiting_ surely empty, since a moved-from vector's state is
    // unspecified. An answer that asks again then starts a new round instead of joining this one.
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& answer : waiting) answer(leave);
  }

  std::shared_ptr<GtkShellWindow> window_;
  std::vector<std::function<void(bool)>> waiting_;
  guint timer_ = 0;
  std::unique_ptr<WebKitScriptDialog, ScriptDialogUnref> script_dialog_;
  std::unique_ptr<PromptDialog> prompt_;
};

Leaving* leaving_of(WebKitWebView* view) {
  return static_cast<Leaving*>(g_object_get_data(G_OBJECT(view), kLeavingKey));
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer) {
  // Only beforeunload confirms are taken over; FALSE leaves every other dialog type to WebKit's
  // own handling.
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
    return FALSE;
  Leaving* leaving = leaving_of(view);
  return leaving && leaving->before_unload(dialog) ? TRUE : FALSE;
}

}  // namespace

void watch_leaving(GtkShellWindow& window) {
  WebKitWebView* view = window.view();
  g_object_set_data_full(G_OBJECT(view), kLeavingKey, new Leaving(window),
                         [](gpointer data) { delete static_cast<Leaving*>(data); });
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
}

void ask_to_leave(WebKitWebView* view, std::function<void(bool leave)> answer) {
  Leaving* leaving = view ? leaving_of(view) : nullptr;
  // A null view, or a view never passed to watch_leaving, is answered at once as free to leave.
  if (!leaving) {
    answer(true);
    return;
  }
  leaving->ask(view, std::move(answer));
}

bool close_answers_leaving(WebKitWebView* view) {
  Leaving* leaving = leaving_of(view);
  return leaving && leaving->close_signal();
}

}  // namespace orlo::shell::gtk
