#include "app/notification/notification.hpp"

#include <gtest/gtest.h>

#include "command_fixture.hpp"

using namespace orlo;
using orlo::testing::CommandFixture;
using shell::Json;

TEST(ValidateNotificationId, LengthFirstThenCharacters) {
  const std::string length_error = "Notification id must be 1-64 characters";
  const std::string char_error = "Notification id must be alphanumeric, '-' or '_'";
  const std::pair<std::string, std::string> cases[] = {
      {"abc-DEF_123", ""},
      {std::string(64, 'a'), ""},
      {std::string(65, 'a'), length_error},
      {"", length_error},
      {std::string(65, '.'), length_error},  // the length is tested first
      {"a.b", char_error},
      {"a b", char_error},
      {"caf\xc3\xa9", char_error},  // an accented letter
      {std::string("a\0b", 3), char_error},
  };
  for (const auto& [id, error] : cases) {
    auto valid = validate_notification_id(id);
    EXPECT_EQ(valid ? "" : valid.error().text, error) << id;
  }
}

// The bodies are driven directly: reading `params` is the record reader's work.
class Notifications : public CommandFixture {
 protected:
  std::optional<shell::Result<Json>> notify(NotificationParams params) {
    std::optional<shell::Result<Json>> answer;
    int answers = 0;
    send_notification(*app, params, [&](shell::Result<Json> r) {
      ++answers;
      answer = std::move(r);
    });
    EXPECT_EQ(answers, 1);
    return answer;
  }
};

TEST_F(Notifications, SendShowsTheNotificationAndAnswersTheOutcome) {
  auto answer = notify({"n1", "T", "B", "", false});
  ASSERT_TRUE(answer && answer->ok());
  EXPECT_EQ(answer->value().dump(), R"({"nativeClick":false,"suppressed":false})");
  auto& shown = backend->fake_notifications().shown;
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "T");
  EXPECT_EQ(shown[0].body, "B");
  EXPECT_EQ(shown[0].icon, std::optional<std::string>(""));  // handed on also when empty
  EXPECT_EQ(shown[0].sound, std::optional<std::string>("Default"));

  ASSERT_TRUE(notify({"n2", "T", "B", "https://example.com/i.png", true})->ok());
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].sound, std::nullopt);  // silent: no sound name at all
  EXPECT_EQ(shown[1].icon, std::optional<std::string>("https://example.com/i.png"));
}

TEST_F(Notifications, SendRefusesBadIdsAndReportsServiceFailures) {
  auto refused = notify({"a b", "T", "B", "", false});
  ASSERT_TRUE(refused && !refused->ok());
  EXPECT_EQ(refused->error().text, "Notification id must be alphanumeric, '-' or '_'");
  EXPECT_TRUE(backend->fake_notifications().shown.empty());

  backend->fake_notifications().fail_with = "no daemon";
  auto failed = notify({"a", "T", "B", "", false});
  ASSERT_TRUE(failed && !failed->ok());
  EXPECT_EQ(failed->error().text, "Failed to show notification: no daemon");
}

TEST_F(Notifications, CloseOnlyChecksTheId) {
  EXPECT_TRUE(send("close_notification", {{"id", "n1"}}).ok_null());
  EXPECT_EQ(send("close_notification", {{"id", ""}}).error(),
            "Notification id must be 1-64 characters");
  EXPECT_EQ(send("close_notification", {{"id", "x/y"}}).error(),
            "Notification id must be alphanumeric, '-' or '_'");
  EXPECT_TRUE(backend->fake_notifications().shown.empty());
}
