// The messages between the web-process extension and the UI process. Shared by both sides.
#pragma once

namespace orlo::shell::gtk::channel {

// Page -> UI: (command, arguments as JSON text, the calling frame's address, main frame?).
inline constexpr const char* kInvokeMessage = "orlo:invoke";
inline constexpr const char* kInvokeFormat = "(sssb)";
// UI -> page reply: (success?, the answer as JSON text or the error text).
inline constexpr const char* kReplyFormat = "(bs)";

}  // namespace orlo::shell::gtk::channel
