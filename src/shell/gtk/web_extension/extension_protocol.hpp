// The messages of the extension runtime between the web-process extension and the UI process.
// Separate from the command channel: nothing sent this way reaches the program's commands.
#pragma once

namespace orlo::shell::gtk::extension_protocol {

// UI -> every web process (and the initialization data of web processes started later): the
// loaded extensions as JSON text (see ExtensionRuntime::web_process_data).
inline constexpr const char* kExtensionsMessage = "orlo-ext:extensions";
inline constexpr const char* kExtensionsFormat = "(s)";

// Context -> UI: (extension id, "content" or "page", frame id, main frame?, the address the
// context was installed for, method, arguments as JSON text).
inline constexpr const char* kCallMessage = "orlo-ext:call";
inline constexpr const char* kCallFormat = "(sstbsss)";
// UI -> context reply: (success?, the answer as JSON text or the error text).
inline constexpr const char* kCallReplyFormat = "(bs)";

// UI -> page: (extension id, "content", "page" or "" for both, frame: -1 every frame, 0 the
// main frame, else a frame id; the event as JSON text). The reply is JSON text: for "message"
// events {"receivers", "responded", "response"}, for "connect" events {"receivers"}.
inline constexpr const char* kEventMessage = "orlo-ext:event";
inline constexpr const char* kEventFormat = "(ssxs)";
inline constexpr const char* kEventReplyFormat = "(s)";

inline constexpr const char* kContentKind = "content";
inline constexpr const char* kPageKind = "page";

// The name of an extension's isolated world for its content scripts.
inline constexpr const char* kWorldPrefix = "orlo-extension-";

}  // namespace orlo::shell::gtk::extension_protocol
