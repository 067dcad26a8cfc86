// The notification commands: native notifications shown for the page.
#pragma once

#include <functional>
#include <string_view>

#include "app/invoke/params.hpp"
#include "shell/json.hpp"
#include "shell/result.hpp"

namespace orlo::shell {
class App;
}

namespace orlo {

inline constexpr size_t kMaxNotificationIdLength = 64;

// 1 to 64 bytes, each an ASCII letter, digit, "-" or "_".
shell::Status validate_notification_id(std::string_view id);

// Shows the notification through the shell's service, which never blocks the calling thread.
// `answer` gets the NotificationOutcome, or the error text, once the service has reported.
void send_notification(shell::App& app, const NotificationParams& params,
                       std::function<void(shell::Result<shell::Json>)> answer);

// Checks the id; a notification already shown stays on screen.
shell::Result<shell::Json> close_notification(std::string_view id);

}  // namespace orlo
