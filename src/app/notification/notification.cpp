#include "app/notification/notification.hpp"

#include <string>

#include "shell/app.hpp"

namespace orlo {

namespace {
bool is_id_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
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

void send_notification(shell::App& app, const NotificationParams& params,
                       std::function<void(shell::Result<shell::Json>)> answer) {
  if (auto valid = validate_notification_id(params.id); !valid) return answer(valid.error());
  shell::NotificationRequest request;
  request.title = params.title;
  request.body = params.body;
  request.icon = params.icon;  // handed on also when empty
  if (!params.silent) request.sound = "Default";
  app.notifications().show(request, [answer = std::move(answer)](shell::Status shown) {
    if (!shown) return answer(shell::Error("Failed to show notification: " + shown.error().text));
    answer(serialize_notification_outcome(NotificationOutcome{}));
  });
}

shell::Result<shell::Json> close_notification(std::string_view id) {
  if (auto valid = validate_notification_id(id); !valid) return valid.error();
  return shell::Json(nullptr);
}

}  // namespace orlo
