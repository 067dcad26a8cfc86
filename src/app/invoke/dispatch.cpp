/*
 * Routes a shell command call to its handler by name, through the kCommands table that
 * dispatch_command scans in order. Each handler reads its arguments with command_argument or
 * optional_command_argument and answers at once with the error when reading fails. Otherwise it
 * runs the command body and answers with its result. download_file and update_theme_mode are
 * spawned as tasks through respond_later; send_notification hands the responder to a callback; the
 * others answer before dispatch_command returns.
 */
#include "app/invoke/dispatch.hpp"

#include <array>
#include <string_view>

#include "app/downloads/download_file.hpp"
#include "app/invoke/command_argument.hpp"
#include "app/invoke/page_commands.hpp"
#include "app/invoke/params.hpp"
#include "app/notification/badge.hpp"
#include "app/notification/notification.hpp"
#include "shell/app.hpp"

namespace orlo {

namespace {

using shell::CommandCall;
using shell::Json;
using shell::Result;

// Turns a bare Status into a command answer: its error, or JSON null on success.
Result<Json> as_answer(const shell::Status& status) {
  if (!status) return status.error();
  return Json(nullptr);
}

void respond_now(const CommandCall& call, Result<Json> answer) {
  call.responder.respond(std::move(answer));
}

// Runs the body as a task on the async runtime; the body answers the call itself.
void respond_later(const CommandCall& call, void (*body)(const CommandCall&)) {
  // The lambda captures a copy of the call, so its responder and handles stay valid in the task
  // after dispatch has returned.
  call.app->spawn_task([call, body] { body(call); });
}

void run_download_file(const CommandCall& call) {
  auto params =
      command_argument<DownloadFileParams>(call, "params", deserialize_download_file_params);
  // An argument error answers at once, and no download starts.
  if (!params) return call.responder.respond(params.error());
  // Only the start happens here: the transfer runs beside all others on the download
  // client's thread, and the answer comes when the file is saved or the download failed.
  start_download_file(
      call.window, *call.app, *params,
      [responder = call.responder](shell::Status status) { responder.respond(as_answer(status)); });
}

void run_update_theme_mode(const CommandCall& call) {
  auto mode = command_argument<std::string>(call, "mode", read_string);
  if (!mode) return call.responder.respond(mode.error());
  // The call answers null whether or not every window accepted the theme.
  update_theme_mode(*call.app, *mode);
  call.responder.respond(Json(nullptr));
}

void send_notification_command(CommandCall& call) {
  auto params =
      command_argument<NotificationParams>(call, "params", deserialize_notification_params);
  if (!params) return respond_now(call, params.error());
  send_notification(
      *call.app, call.window, *params,
      [responder = call.responder](Result<Json> answer) { responder.respond(std::move(answer)); },
      call.origin);
}

void close_notification_command(CommandCall& call) {
  auto id = command_argument<std::string>(call, "id", read_string);
  if (!id) return respond_now(call, id.error());
  respond_now(call, close_notification(*call.app, call.window, *id));
}

void set_dock_badge_command(CommandCall& call) {
  // A missing count key reads as null, so an empty optional reaches set_dock_badge just as an
  // explicit null would.
  auto count = optional_command_argument<std::optional<int64_t>>(call, "count", read_i64_or_null);
  if (!count) return respond_now(call, count.error());
  respond_now(call, as_answer(set_dock_badge(*call.app, *count)));
}

void set_dock_badge_label_command(CommandCall& call) {
  auto label =
      optional_command_argument<std::optional<std::string>>(call, "label", read_string_or_null);
  if (!label) return respond_now(call, label.error());
  respond_now(call, as_answer(set_dock_badge_label(*call.app, *label)));
}

void set_zoom_command(CommandCall& call) {
  auto percent = command_argument<double>(call, "percent", read_number);
  if (!percent) return respond_now(call, percent.error());
  respond_now(call, set_zoom(*call.window, *percent));
}

void webview_navigate_command(CommandCall& call) {
  auto action = command_argument<std::string>(call, "action", read_string);
  if (!action) return respond_now(call, action.error());
  respond_now(call, webview_navigate(*call.app, call.window, *action));
}

void set_title_bar_color_command(CommandCall& call) {
  // The colour has no effect on this platform; the arguments are still checked, in order.
  for (const char* key : {"red", "green", "blue"}) {
    // The first missing or invalid component answers the call and the later ones are not read:
    // with red valid and green missing, the answer is the missing-key error for green.
    auto component = command_argument<uint8_t>(call, key, read_u8);
    if (!component) return respond_now(call, component.error());
  }
  respond_now(call, Json(nullptr));
}

// A table entry: a command name, and a handler that must answer the call now or later.
struct Command {
  std::string_view name;
  void (*run)(CommandCall& call);
};

// In the order the names are compared.
constexpr std::array<Command, 13> kCommands{{
    {"download_file", [](CommandCall& call) { respond_later(call, run_download_file); }},
    {"send_notification", send_notification_command},
    {"close_notification", close_notification_command},
    {"increment_dock_badge",
     [](CommandCall& call) { respond_now(call, as_answer(increment_dock_badge(*call.app))); }},
    {"set_dock_badge", set_dock_badge_command},
    {"set_dock_badge_label", set_dock_badge_label_command},
    {"clear_dock_badge",
     [](CommandCall& call) { respond_now(call, as_answer(clear_dock_badge(*call.app))); }},
    {"update_theme_mode", [](CommandCall& call) { respond_later(call, run_update_theme_mode); }},
    {"set_zoom", set_zoom_command},
    {"webview_navigate", webview_navigate_command},
    {"set_title_bar_color", set_title_bar_color_command},
    {"quit_app", [](CommandCall& call) { respond_now(call, quit_app(*call.app)); }},
    {"reveal_download", [](CommandCall& call) { respond_now(call, reveal_download(*call.app)); }},
}};

}  // namespace

// A linear search over the thirteen names; only the first match runs.
bool dispatch_command(CommandCall& call) {
  for (const Command& command : kCommands) {
    if (call.name != command.name) continue;
    // The shell always hands over the application and the calling window; a call without
    // them cannot be served.
    if (!call.app || !call.window) {
      // Answering here and returning true stops the shell from also answering "not found" for a
      // known command.
      call.responder.respond(shell::Error("Command " + call.name + " has no calling window"));
      return true;
    }
    command.run(call);
    return true;
  }
  return false;
}

}  // namespace orlo
