// The gate on the channel's path: App::handle_command on the fake backend.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "context/permissions.hpp"
#include "lib/configured_origins.hpp"
#include "shell/fake/fake_backend.hpp"

using namespace orlo::shell;

namespace {

struct GatePath : ::testing::Test {
  void SetUp() override {
    Context context;
    context.authority = orlo::make_command_authority();
    harness = fake::make_fake_app(std::move(context));
    orlo::OrloConfig config;
    orlo::WindowConfig window;
    window.url = "https://app.example.com/";
    window.url_type = "web";
    config.windows.push_back(window);
    ASSERT_TRUE(orlo::add_configured_origins(*harness.app, config).ok());
    harness.app->command_dispatcher = [this](CommandCall& call) {
      dispatched.push_back(call.name);
      if (call.name != "download_file") return false;
      call.responder.respond(Json("started"));
      return true;
    };
    for (const char* label : {"orlo", "extension-settings"}) {
      WindowDescription description;
      description.label = label;
      ASSERT_TRUE(harness.app->build_window(description).ok());
    }
  }

  // Calls from a frame at `url` in the window `label`; returns the one answer.
  Result<Json> call(const std::string& label, const std::string& url, const std::string& name,
                    bool main_frame = true) {
    std::optional<Result<Json>> answer;
    harness.app->handle_command(harness.app->find_window(label), CallOrigin{url, main_frame}, name,
                                Json::object(), Responder([&](Result<Json> r) { answer = r; }));
    harness.backend->drain();
    EXPECT_TRUE(answer.has_value()) << name;
    return answer ? *answer : Result<Json>(Error("no answer"));
  }

  fake::FakeApp harness;
  std::vector<std::string> dispatched;
};

}  // namespace

TEST_F(GatePath, AdmittedOwnCommandReachesTheDispatcher) {
  auto answer = call("orlo", "https://app.example.com/inbox", "download_file");
  ASSERT_TRUE(answer.ok()) << answer.error().text;
  EXPECT_EQ(*answer, Json("started"));
  EXPECT_EQ(dispatched, std::vector<std::string>{"download_file"});
}

TEST_F(GatePath, RefusedCallNeverReachesTheDispatcherOrTheShell) {
  for (const auto& [label, url] : std::vector<std::pair<std::string, std::string>>{
           {"orlo", "https://sub.app.example.com/"},
           {"orlo", "https://app.example.com:444/"},
           {"extension-settings", "https://app.example.com/"},
           {"extension-settings", "orlo://localhost/index.html"}}) {
    for (const char* name : {"download_file", "set_zoom", "shell_window_command:maximize"}) {
      auto answer = call(label, url, name);
      ASSERT_FALSE(answer.ok());
      EXPECT_EQ(answer.error().text, std::string("Command ") + name + " not allowed by ACL");
    }
  }
  EXPECT_TRUE(dispatched.empty());
  EXPECT_FALSE(harness.backend->window("orlo")->maximized);
  EXPECT_FALSE(harness.backend->window("extension-settings")->maximized);
}

TEST_F(GatePath, AdmittedNameThatNobodyHandlesIsNotFound) {
  auto answer = call("orlo", "https://app.example.com/", "set_zoom");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().text, "Command set_zoom not found");
  EXPECT_EQ(dispatched, std::vector<std::string>{"set_zoom"});
}

TEST_F(GatePath, AdmittedWindowCommandIsCarriedOutByTheShell) {
  ASSERT_TRUE(call("orlo", "orlo://localhost/index.html", "shell_window_command:maximize").ok());
  EXPECT_TRUE(harness.backend->window("orlo")->maximized);
  EXPECT_TRUE(dispatched.empty());
}

TEST_F(GatePath, FrameIsJudgedByItsOwnAddressNotTheWindows) {
  // The window shows the configured site; a foreign frame inside it is refused, a frame of the
  // site itself is admitted like the page.
  harness.backend->window("orlo")->finish_load("https://app.example.com/inbox");
  auto foreign = call("orlo", "https://ads.example.net/frame", "download_file", false);
  ASSERT_FALSE(foreign.ok());
  EXPECT_EQ(foreign.error().text, "Command download_file not allowed by ACL");
  EXPECT_TRUE(call("orlo", "https://app.example.com/embedded", "download_file", false).ok());
}

// The channel's own form of a call: the arguments still JSON text.
TEST_F(GatePath, ArgumentTextIsJudgedAfterTheGateAndBeforeItIsRead) {
  auto call_text = [&](const std::string& url, std::string_view text) {
    std::optional<Result<Json>> answer;
    harness.app->handle_call(harness.app->find_window("orlo"), CallOrigin{url, true},
                             "download_file", text, Responder([&](Result<Json> r) { answer = r; }));
    harness.backend->drain();
    return answer.value_or(Result<Json>(Error("no answer")));
  };
  const std::string too_large(kMaxCallArgumentsBytes + 1, ' ');
  // Another origin learns nothing about its arguments: the gate answers first.
  auto foreign = call_text("https://elsewhere.example/", too_large);
  ASSERT_FALSE(foreign.ok());
  EXPECT_EQ(foreign.error().text, "Command download_file not allowed by ACL");

  auto large = call_text("https://app.example.com/", too_large);
  ASSERT_FALSE(large.ok());
  EXPECT_EQ(large.error().text, "the arguments of command download_file are " +
                                    std::to_string(too_large.size()) + " bytes long; at most " +
                                    std::to_string(kMaxCallArgumentsBytes) + " are taken");
  auto broken = call_text("https://app.example.com/", "{\"params\":");
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().text, "invalid arguments for command download_file");
  // Nesting that would outrun a thread's stack once the value is copied is refused as read.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  auto nested = call_text("https://app.example.com/", deep);
  ASSERT_FALSE(nested.ok());
  EXPECT_EQ(nested.error().text,
            "invalid arguments for command download_file: nested deeper than 128 levels");
  EXPECT_TRUE(dispatched.empty());

  // At the limit it is read and dispatched.
  std::string at_limit = "{\"pad\":\"" + std::string(kMaxCallArgumentsBytes - 10, 'x') + "\"}";
  ASSERT_EQ(at_limit.size(), kMaxCallArgumentsBytes);
  EXPECT_TRUE(call_text("https://app.example.com/", at_limit).ok());
  EXPECT_EQ(dispatched, std::vector<std::string>{"download_file"});
}
