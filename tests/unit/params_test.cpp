// The records that page scripts hand to download_file and send_notification.
#include "app/invoke/params.hpp"

#include <gtest/gtest.h>

namespace {

using orlo::DownloadFileParams;
using orlo::NotificationParams;
using orlo::shell::Json;

// Returns "<read>" on success and otherwise the error text, so each failing case can be compared
// as one string.
std::string download_error(const Json& v) {
  auto r = orlo::deserialize_download_file_params(v);
  return r ? std::string("<read>") : r.error().text;
}

std::string notification_error(const Json& v) {
  auto r = orlo::deserialize_notification_params(v);
  return r ? std::string("<read>") : r.error().text;
}

TEST(Params, DownloadFileParamsObjectForm) {
  auto two = orlo::deserialize_download_file_params(
      Json{{"url", "https://a/f.pdf"}, {"filename", "f.pdf"}});
  ASSERT_TRUE(two.ok()) << two.error().text;
  // Keys missing from the object form read as std::nullopt; the three optional members follow url
  // and filename in the same order the array form uses.
  EXPECT_EQ(*two, (DownloadFileParams{"https://a/f.pdf", "f.pdf", std::nullopt, std::nullopt,
                                      std::nullopt}));

  // An explicit null reads the same as a missing key, and an unknown key such as "extra" is
  // ignored rather than reported.
  auto all = orlo::deserialize_download_file_params(Json{{"url", "u"},
                                                         {"filename", "f"},
                                                         {"language", "zh-CN"},
                                                         {"user_agent", nullptr},
                                                         {"page_url", "https://a/"},
                                                         {"extra", {1, 2}}});
  ASSERT_TRUE(all.ok()) << all.error().text;
  EXPECT_EQ(*all, (DownloadFileParams{"u", "f", "zh-CN", std::nullopt, "https://a/"}));
}

// In the array form every one of the five positions must be present, though null still reads as
// nullopt. Too few elements name the expected count of 5, while too many give the "fewer elements"
// message instead.
TEST(Params, DownloadFileParamsArrayFormNeedsAllFive) {
  auto five =
      orlo::deserialize_download_file_params(Json::array({"u", "f", nullptr, nullptr, nullptr}));
  ASSERT_TRUE(five.ok()) << five.error().text;
  EXPECT_EQ(*five, (DownloadFileParams{"u", "f", std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(download_error(Json::array({"u", "f"})),
            "invalid length 2, expected struct DownloadFileParams with 5 elements");
  EXPECT_EQ(download_error(Json::array({"u", "f", "en", "ua"})),
            "invalid length 4, expected struct DownloadFileParams with 5 elements");
  EXPECT_EQ(download_error(Json::array({"u", "f", nullptr, nullptr, nullptr, 1})),
            "invalid length 6, expected fewer elements in array");
}

// silent defaults to false when the object leaves it out. The array form accepts four elements
// (silent false) or five, even though the three-element error names 5.
TEST(Params, NotificationParamsForms) {
  auto object = orlo::deserialize_notification_params(
      Json{{"id", "n1"}, {"title", "T"}, {"body", "B"}, {"icon", ""}, {"silent", true}});
  ASSERT_TRUE(object.ok()) << object.error().text;
  EXPECT_EQ(*object, (NotificationParams{"n1", "T", "B", "", true}));

  auto no_silent = orlo::deserialize_notification_params(
      Json{{"id", "n1"}, {"title", "T"}, {"body", "B"}, {"icon", ""}});
  ASSERT_TRUE(no_silent.ok());
  EXPECT_FALSE(no_silent->silent);

  auto four = orlo::deserialize_notification_params(Json::array({"n1", "T", "B", "i"}));
  ASSERT_TRUE(four.ok()) << four.error().text;
  EXPECT_EQ(*four, (NotificationParams{"n1", "T", "B", "i", false}));
  auto five = orlo::deserialize_notification_params(Json::array({"n1", "T", "B", "i", true}));
  ASSERT_TRUE(five.ok());
  EXPECT_TRUE(five->silent);
}

// Each error names either the first field that fails or, for a value that is not an object or
// array, the whole value's type. An explicit null for silent is an error, although leaving silent
// out is allowed.
TEST(Params, ReadingErrors) {
  const std::pair<Json, const char*> notification_cases[] = {
      {Json{{"id", "n"}, {"body", "B"}, {"icon", ""}}, "missing field `title`"},
      {Json{{"id", "n"}, {"title", "T"}, {"body", "B"}, {"icon", ""}, {"silent", nullptr}},
       "invalid type: null, expected a boolean"},
      {Json{{"id", nullptr}, {"title", "T"}, {"body", "B"}, {"icon", ""}},
       "invalid type: null, expected a string"},
      {Json::array({"n", "T", "B"}),
       "invalid length 3, expected struct NotificationParams with 5 elements"},
      {Json::array({"n", "T", "B", "i", false, "x"}),
       "invalid length 6, expected fewer elements in array"},
      {Json("params"), "invalid type: string \"params\", expected struct NotificationParams"},
      {Json(true), "invalid type: boolean `true`, expected struct NotificationParams"},
      {Json(nullptr), "invalid type: null, expected struct NotificationParams"},
  };
  for (const auto& [value, expected] : notification_cases)
    EXPECT_EQ(notification_error(value), expected) << value.dump();

  // Keys are matched exactly, so "URL" does not satisfy url. A non-string filename or page_url is
  // reported with its JSON type and value.
  const std::pair<Json, const char*> download_cases[] = {
      {Json{{"URL", "u"}, {"filename", "f"}}, "missing field `url`"},
      {Json{{"url", "u"}, {"filename", 3}}, "invalid type: integer `3`, expected a string"},
      {Json{{"url", "u"}, {"filename", "f"}, {"page_url", false}},
       "invalid type: boolean `false`, expected a string"},
      {Json(1.5), "invalid type: floating point `1.5`, expected struct DownloadFileParams"},
  };
  for (const auto& [value, expected] : download_cases)
    EXPECT_EQ(download_error(value), expected) << value.dump();
}

// A default-constructed outcome writes both flags as false. The braced pair sets nativeClick and
// then suppressed, and the expected text fixes nativeClick as the first key.
TEST(Params, OutcomeIsWrittenInMemberOrder) {
  EXPECT_EQ(orlo::serialize_notification_outcome({}).dump(),
            R"({"nativeClick":false,"suppressed":false})");
  EXPECT_EQ(orlo::serialize_notification_outcome({true, false}).dump(),
            R"({"nativeClick":true,"suppressed":false})");
}

}  // namespace
