// The messages between the web-process extension and the UI process. Shared by both sides.
#pragma once

#include <cstddef>

namespace orlo::shell::gtk::channel {

// Page -> UI: (command, arguments as JSON text, the calling frame's address, main frame?).
inline constexpr const char* kInvokeMessage = "orlo:invoke";
inline constexpr const char* kInvokeFormat = "(sssb)";
// The largest arguments text the web process sends; the UI process refuses larger ones again.
// A page must not be able to make the UI process take in more than this at once.
inline constexpr size_t kMaxArgumentsBytes = size_t{4} << 20;
// UI -> page reply: (success?, the answer as JSON text or the error text).
inline constexpr const char* kReplyFormat = "(bs)";
// Page -> UI, no reply: the features text of a window.open call about to ask for a new window
// (WebKit tells the UI process the size only after the window exists), then its end.
inline constexpr const char* kOpenFeaturesMessage = "orlo:open-features";
inline constexpr const char* kOpenFeaturesFormat = "(s)";
inline constexpr const char* kOpenDoneMessage = "orlo:open-done";
// Page -> UI, no reply: a document is about to ask for a permission (the kind of request, the
// document's address): the engine's own request names no frame, this names the one asking.
inline constexpr const char* kAskingMessage = "orlo:asking";
inline constexpr const char* kAskingFormat = "(ss)";

}  // namespace orlo::shell::gtk::channel
