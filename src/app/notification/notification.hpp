// The notification commands: native notifications shown for the page. The desktop reports a
// click on one (the page's notification then gets its "click" and its window comes forward),
// and `close_notification` withdraws one from the screen.
#pragma once

#include <functional>
#include <string_view>

#include "app/invoke/params.hpp"
#include "shell/command.hpp"
#include "shell/json.hpp"
#include "shell/result.hpp"
#include "shell/window.hpp"

namespace orlo::shell {
class App;
}

namespace orlo {

inline constexpr size_t kMaxNotificationIdLength = 64;

// 1 to 64 bytes, each an ASCII letter, digit, "-" or "_".
shell::Status validate_notification_id(std::string_view id);

// Shows the notification for the page of `window` through the shell's service, which never
// blocks the calling thread. An icon given as a web address is fetched first (off the UI
// thread, bounded in size and time) and shown as the notification's image, or left out. The
// fetch carries the cookies the calling document's own image request would: SameSite=Strict
// and Lax ones only when the caller is the main page of the icon's own site. `answer` gets the
// NotificationOutcome, or the error text, once the service has reported: `nativeClick` is true when
// the desktop will report a click.
void send_notification(shell::App& app, const shell::WindowHandle& window,
                       const NotificationParams& params,
                       std::function<void(shell::Result<shell::Json>)> answer,
                       const shell::CallOrigin& caller = {});

// Checks the id and withdraws that notification of the window's page from the screen; an id
// that shows nothing (never shown, or gone) is no error.
shell::Result<shell::Json> close_notification(shell::App& app, const shell::WindowHandle& window,
                                              std::string_view id);

}  // namespace orlo
