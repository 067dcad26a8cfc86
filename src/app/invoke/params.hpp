// The JSON records passed between the page scripts and the commands.
#pragma once

#include <optional>
#include <string>

#include "shell/json.hpp"
#include "shell/result.hpp"

namespace orlo {

// Arguments of a download; the optional fields may be missing, and the defaulted equality compares
// all five fields, optional ones included.
struct DownloadFileParams {
  std::string url;
  std::string filename;
  std::optional<std::string> language;
  std::optional<std::string> user_agent;
  std::optional<std::string> page_url;
  bool operator==(const DownloadFileParams&) const = default;
};

// Arguments of a notification; silent defaults to false, and send_notification gives every record
// that is not silent the default sound.
struct NotificationParams {
  std::string id;
  std::string title;
  std::string body;
  std::string icon;
  bool silent = false;
  bool operator==(const NotificationParams&) const = default;
};

// send_notification fills native_click from whether the desktop reports clicks and leaves
// suppressed false.
struct NotificationOutcome {
  bool native_click = false;  // "nativeClick"
  bool suppressed = false;
};

shell::Result<DownloadFileParams> deserialize_download_file_params(const shell::Json& value);
shell::Result<NotificationParams> deserialize_notification_params(const shell::Json& value);
shell::Json serialize_notification_outcome(const NotificationOutcome& outcome);

}  // namespace orlo
