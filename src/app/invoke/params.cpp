#include "app/invoke/params.hpp"

namespace orlo {
// Placeholder; the record readers replace it.
shell::Result<DownloadFileParams> deserialize_download_file_params(const shell::Json&) {
  return shell::Error("not implemented");
}
shell::Result<NotificationParams> deserialize_notification_params(const shell::Json&) {
  return shell::Error("not implemented");
}
shell::Json serialize_notification_outcome(const NotificationOutcome& o) {
  shell::Json j = shell::Json::object();
  j["nativeClick"] = o.native_click;
  j["suppressed"] = o.suppressed;
  return j;
}
}  // namespace orlo
