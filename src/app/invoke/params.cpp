/*
 * Describes how the two command parameter records map onto JSON and turns a notification outcome
 * back into JSON. Each record spec is a function-local static, built on first use and shared by
 * every later call.
 */
#include "app/invoke/params.hpp"

#include "util/record_reader.hpp"

namespace orlo {

using records::field;
using records::Presence;
using records::RecordSpec;

namespace {

const RecordSpec<DownloadFileParams>& download_file_params_spec() {
  using D = DownloadFileParams;
  // The optional texts may be left out of an object, but an array gives all five.
  static const RecordSpec<D> spec{"DownloadFileParams",
                                  {field("url", &D::url), field("filename", &D::filename),
                                   field("language", &D::language, Presence::OptionalInObject),
                                   field("user_agent", &D::user_agent, Presence::OptionalInObject),
                                   field("page_url", &D::page_url, Presence::OptionalInObject)}};
  return spec;
}

const RecordSpec<NotificationParams>& notification_params_spec() {
  using N = NotificationParams;
  static const RecordSpec<N> spec{
      "NotificationParams",
      {field("id", &N::id), field("title", &N::title), field("body", &N::body),
       field("icon", &N::icon), field("silent", &N::silent, Presence::Default)}};
  return spec;
}

}  // namespace

shell::Result<DownloadFileParams> deserialize_download_file_params(const shell::Json& value) {
  // Reader errors pass through unchanged; command_argument in the dispatcher wraps them with the
  // command and key names.
  return records::read_record_from_value(value, download_file_params_spec());
}

shell::Result<NotificationParams> deserialize_notification_params(const shell::Json& value) {
  return records::read_record_from_value(value, notification_params_spec());
}

shell::Json serialize_notification_outcome(const NotificationOutcome& outcome) {
  // Members sort as nativeClick, suppressed: the order pages expect.
  shell::Json j = shell::Json::object();
  // The JSON keys are the camel-case names pages read, not the C++ field names.
  j["nativeClick"] = outcome.native_click;
  j["suppressed"] = outcome.suppressed;
  return j;
}

}  // namespace orlo
