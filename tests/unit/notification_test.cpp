#include "app/notification/notification.hpp"

#include <gtest/gtest.h>

#include "app/notification/notification_icon.hpp"
#include "command_fixture.hpp"
#include "http_test_server.hpp"

using namespace orlo;
using orlo::testing::CommandFixture;
using orlo::testing::HttpTestConnection;
using orlo::testing::HttpTestRequest;
using orlo::testing::HttpTestServer;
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
  void SetUp() override {
    CommandFixture::SetUp();
    app->context().config.product_name = "Halvek";
  }

  // Sends from the window and runs what the call queued; none while the answer is pending.
  std::optional<shell::Result<Json>> notify(NotificationParams params,
                                            const std::string& label = "orlo",
                                            const shell::CallOrigin& caller = {}) {
    auto answer = std::make_shared<std::optional<shell::Result<Json>>>();
    auto answers = std::make_shared<int>(0);
    send_notification(
        *app, app->find_window(label), params,
        [answer, answers](shell::Result<Json> r) {
          ++*answers;
          *answer = std::move(r);
        },
        caller);
    backend->drain();
    EXPECT_LE(*answers, 1);
    pending_answer = answer;
    return *answer;
  }

  shell::fake::FakeNotificationService& service() { return backend->fake_notifications(); }
  std::shared_ptr<std::optional<shell::Result<Json>>> pending_answer;
};

TEST_F(Notifications, SendShowsTheNotificationUnderTheProductNameAndAnswersTheOutcome) {
  auto answer = notify({"n1", "T", "B", "", false});
  ASSERT_TRUE(answer && answer->ok());
  // The desktop reports clicks, so the page need not guess them from focus.
  EXPECT_EQ(answer->value().dump(), R"({"nativeClick":true,"suppressed":false})");
  auto& shown = service().shown;
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].app_name, "Halvek");
  EXPECT_EQ(shown[0].title, "T");
  EXPECT_EQ(shown[0].body, "B");
  EXPECT_EQ(shown[0].icon, std::optional<std::string>(""));  // handed on also when empty
  EXPECT_EQ(shown[0].sound, std::optional<std::string>("Default"));

  // An icon the desktop can load itself goes as it is; silent means no sound name at all.
  service().reports_clicks = false;
  answer = notify({"n2", "T", "B", "mail-unread", true});
  ASSERT_TRUE(answer && answer->ok());
  EXPECT_EQ(answer->value().dump(), R"({"nativeClick":false,"suppressed":false})");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].sound, std::nullopt);
  EXPECT_EQ(shown[1].icon, std::optional<std::string>("mail-unread"));
  EXPECT_EQ(shown[1].image, std::nullopt);
}

TEST_F(Notifications, SendRefusesBadIdsAndReportsServiceFailures) {
  auto refused = notify({"a b", "T", "B", "", false});
  ASSERT_TRUE(refused && !refused->ok());
  EXPECT_EQ(refused->error().text, "Notification id must be alphanumeric, '-' or '_'");
  EXPECT_TRUE(service().shown.empty());

  service().fail_with = "no daemon";
  auto failed = notify({"a", "T", "B", "", false});
  ASSERT_TRUE(failed && !failed->ok());
  EXPECT_EQ(failed->error().text, "Failed to show notification: no daemon");
}

TEST_F(Notifications, AClickBringsTheSendingWindowForwardAndTellsItsPage) {
  auto sender = window("orlo-1");
  sender->minimized = true;
  ASSERT_TRUE(notify({"orlo-1-abc", "T", "B", "", false}, "orlo-1")->ok());
  ASSERT_TRUE(service().click(1));
  EXPECT_TRUE(sender->visible);
  EXPECT_FALSE(sender->minimized);
  EXPECT_TRUE(sender->focused);
  ASSERT_EQ(sender->evals.size(), 1u);
  EXPECT_NE(sender->evals[0].find("window.__orloNotificationClick(\"orlo-1-abc\")"),
            std::string::npos)
      << sender->evals[0];

  // The window is gone by the time of the click: nothing happens.
  ASSERT_TRUE(notify({"n2", "T", "B", "", false}, "orlo-popup-2")->ok());
  window("orlo-popup-2")->request_close();
  backend->drain();
  ASSERT_TRUE(service().click(2));
}

TEST_F(Notifications, CloseWithdrawsOnlyThatWindowsShownNotification) {
  ASSERT_TRUE(notify({"n1", "T", "B", "", false})->ok());
  ASSERT_TRUE(notify({"n1", "T", "B", "", false}, "orlo-1")->ok());  // same page id elsewhere
  EXPECT_TRUE(send("close_notification", {{"id", "n1"}}, "orlo-1").ok_null());
  EXPECT_EQ(service().closed, std::vector<uint32_t>{2});
  EXPECT_TRUE(send("close_notification", {{"id", "n1"}}).ok_null());
  EXPECT_EQ(service().closed, (std::vector<uint32_t>{2, 1}));
  // Closed already, or never shown: nothing more to withdraw.
  EXPECT_TRUE(send("close_notification", {{"id", "n1"}}).ok_null());
  EXPECT_TRUE(send("close_notification", {{"id", "other"}}).ok_null());
  EXPECT_EQ(service().closed.size(), 2u);

  EXPECT_EQ(send("close_notification", {{"id", ""}}).error(),
            "Notification id must be 1-64 characters");
  EXPECT_EQ(send("close_notification", {{"id", "x/y"}}).error(),
            "Notification id must be alphanumeric, '-' or '_'");
}

// An icon's request carries the cookies the calling document's own image request would: the
// SameSite=Strict and Lax ones only from the main page of the icon's own site.
TEST_F(Notifications, WebIconsCarrySameSiteCookiesOnlyForTheirOwnSite) {
  HttpTestServer server([&](const HttpTestRequest&, HttpTestConnection& connection) {
    connection.respond(404, "Not Found");
  });
  window()->cookies = {{"sid", "s1", shell::SameSite::None},
                       {"lax", "l", shell::SameSite::Lax},
                       {"strict", "s", shell::SameSite::Strict}};
  const std::string icon = server.url("/icon.png");
  const std::string own_page = server.url("/app.html");
  struct Case {
    const char* name;
    shell::CallOrigin caller;
    std::optional<std::string> cookie;
  };
  const Case cases[] = {
      {"main page of the icon's site", {own_page, true}, "sid=s1; lax=l; strict=s"},
      {"main page of another site", {"http://elsewhere.example/app.html", true}, "sid=s1"},
      {"same host, another scheme", {"https://" + own_page.substr(7), true}, "sid=s1"},
      {"frame of the icon's site", {own_page, false}, "sid=s1"},
      {"document without an address", {"", true}, "sid=s1"},
  };
  size_t requests = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(notify({"n1", "T", "B", icon, false}, "orlo", c.caller)->ok());
    ASSERT_EQ(server.requests().size(), ++requests);
    EXPECT_EQ(server.requests().back().header("Cookie"), c.cookie);
  }
  // Only Strict and Lax cookies: a cross-site request carries none at all.
  window()->cookies = {{"lax", "l", shell::SameSite::Lax}};
  ASSERT_TRUE(notify({"n1", "T", "B", icon, false}, "orlo", cases[1].caller)->ok());
  ASSERT_EQ(server.requests().size(), ++requests);
  EXPECT_EQ(server.requests().back().header("Cookie"), std::nullopt);
}

// Icons at web addresses: fetched with the page's cookies and shown as the notification's
// image; left out when the fetch or the image fails.
TEST_F(Notifications, WebIconsTravelAsImagesOrAreLeftOut) {
  const std::string png = "\x89PNG fake icon";
  const shell::Image decoded{2, 1, std::vector<uint8_t>(8, 0x7f)};
  backend->image_data[png] = decoded;
  HttpTestServer server([&](const HttpTestRequest& request, HttpTestConnection& connection) {
    if (request.target == "/icon.png")
      connection.respond(200, "OK", {{"Content-Type", "image/png"}}, png);
    else if (request.target == "/huge.png")
      connection.respond(200, "OK", {}, std::string(kMaxNotificationIconBytes + 1, 'x'));
    else if (request.target == "/text.png")
      connection.respond(200, "OK", {}, "not an image");
    else
      connection.respond(404, "Not Found");
  });
  window()->cookies = {{"sid", "s1"}, {"theme", "dark"}};

  auto answer = notify({"n1", "T", "B", server.url("/icon.png"), false});
  ASSERT_TRUE(answer && answer->ok());
  ASSERT_EQ(service().shown.size(), 1u);
  EXPECT_EQ(service().shown[0].image, decoded);
  EXPECT_EQ(service().shown[0].icon, std::nullopt);  // the daemon would not fetch it
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].header("Cookie"), "sid=s1; theme=dark");

  for (const char* path : {"/missing.png", "/huge.png", "/text.png"}) {
    SCOPED_TRACE(path);
    answer = notify({"n2", "T", "B", server.url(path), false});
    ASSERT_TRUE(answer && answer->ok());
    EXPECT_EQ(service().shown.back().image, std::nullopt);
    EXPECT_EQ(service().shown.back().icon, std::nullopt);
  }
  EXPECT_EQ(service().shown.size(), 4u);
}

TEST_F(Notifications, AnIconThatDoesNotComeInTimeIsLeftOut) {
  window()->hold_cookie_lookups = true;
  EXPECT_FALSE(notify({"n1", "T", "B", "https://icons.invalid/i.png", false}).has_value());
  backend->advance(kNotificationIconWait - std::chrono::milliseconds(1));
  EXPECT_FALSE(pending_answer->has_value());
  EXPECT_TRUE(service().shown.empty());
  backend->advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(pending_answer->has_value() && (*pending_answer)->ok());
  ASSERT_EQ(service().shown.size(), 1u);
  EXPECT_EQ(service().shown[0].image, std::nullopt);

  // The late lookup changes nothing: the notification is shown once.
  for (auto& lookup : window()->held_cookie_lookups) lookup();
  backend->drain();
  EXPECT_EQ(service().shown.size(), 1u);
}
